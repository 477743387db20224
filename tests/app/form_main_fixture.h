#pragma once
// The main window's fixture: a window on an empty device tree whose close button, language
// dialog and close question are recorded instead of acting.
#include "app/form_main.h"
#include "tests/app/form_test_support.h"
#include "tests/support/sim_harness.h"
#include "tests/support/window_doubles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace formtest {

using quillon::test::ScopedSimEnvironment;

class FormMainTest : public ::testing::Test {
protected:
    FormMainTest() : env_((scratch_.Path() / "dev").string(), (scratch_.Path() / "sys").string()) {}

    std::unique_ptr<TFormMain> MakeForm(const std::string& langIni = {}, bool watch = false) {
        if (!langIni.empty())
            std::ofstream(IniPath(), std::ios::binary) << langIni;
        FormMainOptions options;
        options.LangIniPath = IniPath();
        options.MessageBox = &messages_;
        options.TerminateProcess = [this] { ++terminations_; };
        options.ShowLanguageDialog = [this] { ++dialogShown_; };
        options.WatchDevices = watch;
        options.UploadPath = (scratch_.Path() / "upload.dat").string();
        options.ConfirmCloseDuringOperation = confirmClose_;
        auto form = std::make_unique<TFormMain>(std::move(options));
        form->show();
        return form;
    }
    std::string IniPath() const { return (scratch_.Path() / "lang.ini").string(); }

    ScratchDir scratch_;
    ScopedSimEnvironment env_;
    RecordingMessages messages_;
    int terminations_ = 0;
    int dialogShown_ = 0;
    std::function<bool()> confirmClose_; // null: the real question box
};

} // namespace formtest
