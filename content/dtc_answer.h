#pragma once
// The answer to what a user types to look a trouble code up, for every front end: a code (with
// what its structure tells, whether or not the database holds it), something meant as a code
// that is not one, or words to find in the descriptions.  The texts come from lang.ini.
#include "content/dtc_code.h"
#include "content/dtc_database.h"
#include "core/text_table.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct DtcAnswer {
    enum class Kind {
        Nothing,  // nothing but blanks
        Code,     // a well-formed code
        NotACode, // one word meant as a code but malformed (LooksLikeDtcCode)
        Words,    // anything else: words to find in the descriptions
    };
    Kind Type = Kind::Nothing;
    std::u16string Text;                   // what was typed, without blanks around it
    std::optional<DtcStructure> Structure; // Kind::Code
    int Row = -1;                          // Kind::Code: the entry of the code, or -1
    std::vector<int> Rows;                 // Kind::Words: the entries holding every word
};

DtcAnswer LookUpDtc(const std::vector<DtcEntry>& entries, std::u16string_view text);

// What the DTC page finds for a typed text: the rows holding it in their captions (codes and
// parts of codes, as the list has always been searched), or, when no caption holds it, the rows
// whose descriptions hold its words.
struct DtcSearch {
    DtcAnswer Answer;         // Kind::Nothing when the captions answered a text of words
    std::vector<int> Matches; // the rows found, in list order
};
// `upperCaptions` are the entries' captions (DtcCaption) and `upperText` the typed text without
// blanks around it, both upper-cased by the caller's rules.
DtcSearch SearchDtcList(const std::vector<DtcEntry>& entries,
                        const std::vector<std::u16string>& upperCaptions, std::u16string_view typed,
                        std::u16string_view upperText);

// The texts of the answers in the user's language.  "%1" ... are filled in.
struct DtcTexts {
    std::u16string DtcNotInList;    // %1 the code
    std::u16string DtcGeneric;      // %1 the system, %2 its range
    std::u16string DtcGenericGroup; // %1 the system, %2 its range, %3 the subsystem
    std::u16string DtcManufacturer; // %1 the system, %2 the makers' ranges
    std::u16string DtcReserved;     // %1 the system, %2 the reserved range
    std::u16string DtcNotACode;     // %1 what was typed
    std::u16string DtcWordMatch;    // %1 which match is selected, %2 how many there are
    std::u16string DtcNoWordMatch;
    std::u16string DtcSystemPowertrain;
    std::u16string DtcSystemChassis;
    std::u16string DtcSystemBody;
    std::u16string DtcSystemNetwork;
    std::u16string DtcGroupFuelAirAuxEmission;
    std::u16string DtcGroupFuelAir;
    std::u16string DtcGroupFuelAirInjector;
    std::u16string DtcGroupIgnitionMisfire;
    std::u16string DtcGroupAuxEmission;
    std::u16string DtcGroupSpeedIdleInputs;
    std::u16string DtcGroupComputerOutputs;
    std::u16string DtcGroupTransmission;
    std::u16string DtcGroupHybridPropulsion;
    std::u16string DtcGroupCylinderDeactivation;
    std::u16string DtcGroupNetworkWiring;
    std::u16string DtcGroupLostCommunication;
    std::u16string DtcGroupSoftwareIncompatibility;
    std::u16string DtcGroupInvalidData;
};

// The lang.ini key of each text, with its English default.
using DtcTextKey = TextKey<DtcTexts>;
extern const std::array<DtcTextKey, 26> kDtcTextKeys;

DtcTexts EnglishDtcTexts();
// The texts from their values in the order of kDtcTextKeys (as a lang.ini reader returns them).
DtcTexts DtcTextsFromValues(const std::vector<std::u16string>& values);

// What a code tells by its structure, as one sentence: "Powertrain code, generic (P0000-P0FFF),
// subsystem: transmission."
std::u16string DescribeDtcStructure(const DtcStructure& code, const DtcTexts& texts);

// The line that goes with an answer beside the list: for a code the database holds, the code and
// its structure; for one it lacks, that it is not in the list, then its structure; for a
// malformed code what a code looks like; for words which of the `selected` match is shown (0
// based) or that none was found.  Empty for Kind::Nothing.
std::u16string DtcAnswerLine(const DtcAnswer& answer, const DtcTexts& texts, int selected = 0);
