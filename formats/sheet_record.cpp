/*
 * Turns the record of a sheet into one line of JSON and back again. The writer leaves out zero
 * padding, zero extrusion, false flags and an absent key, and the reader takes each of those as
 * the same default when it is missing. Numbers are range-checked before they reach the layout. The
 * checks raise a local exception, which the parser turns, like the JSON library's own, into a
 * CFileError.
 */
#include "formats/sheet_record.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/core/file_error.h"

namespace {

using Json = nlohmann::ordered_json;

// Raised by the JSON library's typed reads, and by the checks below.
struct CBadRecord {
    std::string what;
};

// The range includes both ends, and the callers rely on it when they narrow the result to LONG or
// int. A fraction or a number in quotes is refused, not converted.
LONGLONG Field(const Json& object, const char* name, LONGLONG nMin, LONGLONG nMax)
{
    if (!object.is_object() || !object.contains(name) || !object[name].is_number_integer())
        throw CBadRecord{std::string("no whole number \"") + name + "\""};
    // An unsigned value above the signed range turns negative here: 18446744073709551615 becomes
    // -1, which the lower bounds of 0 and 1 then refuse.
    const auto n = object[name].get<LONGLONG>();
    if (n < nMin || n > nMax)
        throw CBadRecord{std::string("\"") + name + "\" is " + std::to_string(n) + ", out of range"};
    return n;
}

// A missing flag is false because the writer puts a flag in only when it is true.
bool Flag(const Json& object, const char* name)
{
    if (!object.contains(name))
        return false;
    if (!object[name].is_boolean())
        throw CBadRecord{std::string("\"") + name + "\" is neither true nor false"};
    return object[name].get<bool>();
}

}  // namespace

std::string FormatSheetRecord(const CSheetRecord& record)
{
    const CSheetLayout& layout = record.layout;
    Json json;
    json["source"] = record.source;
    // The member's name carries bOrdinary: the parser gets it back by looking for "frames".
    json[layout.bOrdinary ? "frames" : "grid"] = {{"rows", layout.nGroups}, {"columns", layout.nGroupLength}};
    json["cell"] = {{"w", layout.nCellWidth}, {"h", layout.nCellHeight}};
    json["sheetColumns"] = layout.nColumns;
    if (layout.nPadding > 0)
        json["padding"] = layout.nPadding;
    if (layout.nExtrude > 0)
        json["extrude"] = layout.nExtrude;
    if (layout.bTrimmed)
        json["trimmed"] = true;
    if (layout.bPacked)
        json["packed"] = true;
    if (record.key) {
        char hex[8];
        // Red is the low byte, so a key of 0x332211 is written "#112233". Those seven characters
        // and the terminator fill the buffer exactly.
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", *record.key & 0xFF, (*record.key >> 8) & 0xFF,
                      (*record.key >> 16) & 0xFF);
        json["key"] = hex;
    }
    json["delayMs"] = record.nDelayMs;
    // An indent of -1 keeps the text on one line. Without the replace handler, a source name that
    // is not valid UTF-8 would make dump throw.
    return json.dump(-1, ' ', true, Json::error_handler_t::replace);
}

CSheetRecord ParseSheetRecord(const std::string& text, const CString& strName)
{
    try {
        const Json json = Json::parse(text);
        if (!json.is_object())
            throw CBadRecord{"not a JSON object"};
        CSheetRecord record;
        const bool bOrdinary = json.contains("frames");
        const Json& groups = json[bOrdinary ? "frames" : "grid"];
        // With these limits the product of rows and columns is at most 32767 x 32768 = 1073709056,
        // which still fits 31 bits.
        const LONGLONG nGroups = Field(groups, "rows", 1, 0x7FFF);
        const LONGLONG nGroupLength = Field(groups, "columns", 1, 0x8000);
        const Json& cell = json["cell"];
        const auto w = static_cast<LONG>(Field(cell, "w", 1, 0x7FFF));
        const auto h = static_cast<LONG>(Field(cell, "h", 1, 0x7FFF));
        const LONGLONG nColumns = Field(json, "sheetColumns", 1, 0xFFFF);
        record.layout = CSheetLayout::Make(w, h, nGroups, nGroupLength, nColumns, bOrdinary);
        record.layout.nPadding = json.contains("padding") ? static_cast<LONG>(Field(json, "padding", 0, 0xFFFF)) : 0;
        record.layout.nExtrude = json.contains("extrude") ? static_cast<LONG>(Field(json, "extrude", 0, 0xFFFF)) : 0;
        record.layout.bTrimmed = Flag(json, "trimmed");
        record.layout.bPacked = Flag(json, "packed");
        if (json.contains("key")) {
            const std::string hex = json["key"].is_string() ? json["key"].get<std::string>() : std::string();
            unsigned r = 0, g = 0, b = 0;
            char end = 0;
            // The final %c catches leftovers: "#12345g" has the right length but converts four
            // items, not three, and is refused.
            if (hex.size() != 7 || std::sscanf(hex.c_str(), "#%2x%2x%2x%c", &r, &g, &b, &end) != 3)
                throw CBadRecord{"\"key\" is not a colour #RRGGBB"};
            record.key = DWORD{r} | DWORD{g} << 8 | DWORD{b} << 16;
        }
        record.nDelayMs = static_cast<int>(Field(json, "delayMs", 0, 0x7FFFFFFF));
        // The source only informs, so one that is missing or not a string leaves the name empty
        // and raises nothing.
        if (json.contains("source") && json["source"].is_string())
            record.source = json["source"].get<std::string>();
        return record;
    } catch (const CBadRecord& bad) {
        throw CFileError(strName.str(), std::string("%1 has a \"") + kSheetRecordKeyword +
                                            "\" text chunk that Kovalin cannot read: " + bad.what + ".");
    } catch (const nlohmann::json::exception&) {
        throw CFileError(strName.str(), std::string("%1 has a \"") + kSheetRecordKeyword +
                                            "\" text chunk that Kovalin cannot read: it is not JSON.");
    }
}
