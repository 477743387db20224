#pragma once
// The Manual page: lists the documents of the manual folder at start-up and opens the one double
// clicked with the desktop's program for its kind.
#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QListWidget;

class ManualPage final : public QObject {
    Q_OBJECT
public:
    // Opens a document; the result is not looked at.
    using Opener = std::function<void(const std::string& path)>;

    // Makes the list when it is first asked for (List()).
    using ListMaker = std::function<QListWidget*()>;

    // `folder` ends with '/'.  Without an opener the desktop's default program opens documents.
    ManualPage(QListWidget* list, std::string folder, Opener opener = {},
               QObject* parent = nullptr);
    // The same with a list made on first use: the folder is read before that and shown then.
    ManualPage(ListMaker makeList, std::string folder, Opener opener = {},
               QObject* parent = nullptr);

    // Reads the folder's documents into the list (a missing folder leaves it empty).
    void LoadManualList();
    // The list, made now if it was not yet.
    QListWidget* List();
    // Opens the selected document.
    void ManualListBoxDblClick();

private:
    void ShowNames();

    QListWidget* list_ = nullptr;
    ListMaker makeList_;
    std::string folder_;
    Opener opener_;
    std::vector<std::string> names_; // file names as stored, row by row
};
