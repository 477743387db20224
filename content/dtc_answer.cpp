#include "content/dtc_answer.h"

#include "content/dtc_search.h"
#include "core/text_fill.h"

const std::array<DtcTextKey, 26> kDtcTextKeys = {{
    {"DtcNotInList", u"%1 is not in the list.", &DtcTexts::DtcNotInList},
    {"DtcGeneric", u"%1, generic (%2).", &DtcTexts::DtcGeneric},
    {"DtcGenericGroup", u"%1, generic (%2), subsystem: %3.", &DtcTexts::DtcGenericGroup},
    {"DtcManufacturer",
     u"%1, manufacturer-specific (the standard leaves %2 to the makers): consult the vehicle "
     u"maker's documentation.",
     &DtcTexts::DtcManufacturer},
    {"DtcReserved", u"%1 in a range the standard keeps in reserve (%2): it has no meaning yet.",
     &DtcTexts::DtcReserved},
    {"DtcNotACode",
     u"%1 is not a trouble code: a code is P, C, B or U, a digit 0 to 3 and three characters 0 to "
     u"9 or A to F.",
     &DtcTexts::DtcNotACode},
    {"DtcWordMatch", u"Description %1 of %2 with these words (Enter or F3: next).",
     &DtcTexts::DtcWordMatch},
    {"DtcNoWordMatch", u"No description contains all of these words.", &DtcTexts::DtcNoWordMatch},
    {"DtcSystemPowertrain", u"Powertrain code", &DtcTexts::DtcSystemPowertrain},
    {"DtcSystemChassis", u"Chassis code", &DtcTexts::DtcSystemChassis},
    {"DtcSystemBody", u"Body code", &DtcTexts::DtcSystemBody},
    {"DtcSystemNetwork", u"Network code", &DtcTexts::DtcSystemNetwork},
    {"DtcGroupFuelAirAuxEmission", u"fuel and air metering and auxiliary emission controls",
     &DtcTexts::DtcGroupFuelAirAuxEmission},
    {"DtcGroupFuelAir", u"fuel and air metering", &DtcTexts::DtcGroupFuelAir},
    {"DtcGroupFuelAirInjector", u"fuel and air metering (injector circuits)",
     &DtcTexts::DtcGroupFuelAirInjector},
    {"DtcGroupIgnitionMisfire", u"ignition system or misfire", &DtcTexts::DtcGroupIgnitionMisfire},
    {"DtcGroupAuxEmission", u"auxiliary emission controls", &DtcTexts::DtcGroupAuxEmission},
    {"DtcGroupSpeedIdleInputs", u"vehicle speed, idle control and auxiliary inputs",
     &DtcTexts::DtcGroupSpeedIdleInputs},
    {"DtcGroupComputerOutputs", u"computer and output circuits",
     &DtcTexts::DtcGroupComputerOutputs},
    {"DtcGroupTransmission", u"transmission", &DtcTexts::DtcGroupTransmission},
    {"DtcGroupHybridPropulsion", u"hybrid propulsion", &DtcTexts::DtcGroupHybridPropulsion},
    {"DtcGroupCylinderDeactivation", u"cylinder deactivation",
     &DtcTexts::DtcGroupCylinderDeactivation},
    {"DtcGroupNetworkWiring", u"network wiring", &DtcTexts::DtcGroupNetworkWiring},
    {"DtcGroupLostCommunication", u"lost communication with a module",
     &DtcTexts::DtcGroupLostCommunication},
    {"DtcGroupSoftwareIncompatibility", u"software incompatibility",
     &DtcTexts::DtcGroupSoftwareIncompatibility},
    {"DtcGroupInvalidData", u"invalid data received", &DtcTexts::DtcGroupInvalidData},
}};

namespace {

const std::u16string& SystemText(DtcSystem system, const DtcTexts& texts) {
    switch (system) {
    case DtcSystem::Chassis:
        return texts.DtcSystemChassis;
    case DtcSystem::Body:
        return texts.DtcSystemBody;
    case DtcSystem::Network:
        return texts.DtcSystemNetwork;
    case DtcSystem::Powertrain:
        break;
    }
    return texts.DtcSystemPowertrain;
}

// The subsystem's text, or nothing for DtcGroup::None.
const std::u16string* GroupText(DtcGroup group, const DtcTexts& texts) {
    using G = DtcGroup;
    switch (group) {
    case G::None:
        return nullptr;
    case G::FuelAirAuxEmission:
        return &texts.DtcGroupFuelAirAuxEmission;
    case G::FuelAir:
        return &texts.DtcGroupFuelAir;
    case G::FuelAirInjector:
        return &texts.DtcGroupFuelAirInjector;
    case G::IgnitionMisfire:
        return &texts.DtcGroupIgnitionMisfire;
    case G::AuxEmission:
        return &texts.DtcGroupAuxEmission;
    case G::SpeedIdleInputs:
        return &texts.DtcGroupSpeedIdleInputs;
    case G::ComputerOutputs:
        return &texts.DtcGroupComputerOutputs;
    case G::Transmission:
        return &texts.DtcGroupTransmission;
    case G::HybridPropulsion:
        return &texts.DtcGroupHybridPropulsion;
    case G::CylinderDeactivation:
        return &texts.DtcGroupCylinderDeactivation;
    case G::NetworkWiring:
        return &texts.DtcGroupNetworkWiring;
    case G::LostCommunication:
        return &texts.DtcGroupLostCommunication;
    case G::SoftwareIncompatibility:
        return &texts.DtcGroupSoftwareIncompatibility;
    case G::InvalidData:
        return &texts.DtcGroupInvalidData;
    }
    return nullptr;
}

std::u16string Number(std::size_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

DtcAnswer LookUpDtc(const std::vector<DtcEntry>& entries, std::u16string_view text) {
    DtcAnswer answer;
    answer.Text = TrimSearchText(text);
    if (answer.Text.empty())
        return answer;
    if ((answer.Structure = ParseDtcCode(text))) {
        answer.Type = DtcAnswer::Kind::Code;
        for (std::size_t row = 0; row < entries.size() && answer.Row < 0; ++row) {
            if (entries[row].Code == answer.Structure->Code)
                answer.Row = static_cast<int>(row);
        }
        return answer;
    }
    if (LooksLikeDtcCode(text)) {
        answer.Type = DtcAnswer::Kind::NotACode;
        return answer;
    }
    answer.Type = DtcAnswer::Kind::Words;
    const std::vector<std::u16string> words = SearchWords(text);
    for (std::size_t row = 0; row < entries.size(); ++row) {
        if (HoldsAllWords(entries[row].Description, words))
            answer.Rows.push_back(static_cast<int>(row));
    }
    return answer;
}

DtcTexts EnglishDtcTexts() {
    DtcTexts texts;
    for (const DtcTextKey& entry : kDtcTextKeys)
        texts.*entry.field = entry.englishDefault;
    return texts;
}

DtcTexts DtcTextsFromValues(const std::vector<std::u16string>& values) {
    DtcTexts texts = EnglishDtcTexts();
    for (std::size_t i = 0; i < kDtcTextKeys.size() && i < values.size(); ++i)
        texts.*kDtcTextKeys[i].field = values[i];
    return texts;
}

std::u16string DescribeDtcStructure(const DtcStructure& code, const DtcTexts& texts) {
    std::u16string ranges;
    for (const std::u16string& range : code.Ranges)
        ranges += (ranges.empty() ? u"" : u", ") + range;
    const std::u16string& system = SystemText(code.System, texts);
    switch (code.Range) {
    case DtcRange::Manufacturer:
        return FillArguments(texts.DtcManufacturer, {system, ranges});
    case DtcRange::Reserved:
        return FillArguments(texts.DtcReserved, {system, ranges});
    case DtcRange::Generic:
        break;
    }
    if (const std::u16string* group = GroupText(code.Group, texts))
        return FillArguments(texts.DtcGenericGroup, {system, ranges, *group});
    return FillArguments(texts.DtcGeneric, {system, ranges});
}

std::u16string DtcAnswerLine(const DtcAnswer& answer, const DtcTexts& texts, int selected) {
    switch (answer.Type) {
    case DtcAnswer::Kind::Nothing:
        return {};
    case DtcAnswer::Kind::Code: {
        const std::u16string structure = DescribeDtcStructure(*answer.Structure, texts);
        if (answer.Row >= 0)
            return answer.Structure->Code + u": " + structure;
        return FillArguments(texts.DtcNotInList, {answer.Structure->Code}) + u" " + structure;
    }
    case DtcAnswer::Kind::NotACode:
        return FillArguments(texts.DtcNotACode, {answer.Text});
    case DtcAnswer::Kind::Words:
        break;
    }
    if (answer.Rows.empty())
        return texts.DtcNoWordMatch;
    return FillArguments(texts.DtcWordMatch, {Number(static_cast<std::size_t>(selected) + 1),
                                              Number(answer.Rows.size())});
}
