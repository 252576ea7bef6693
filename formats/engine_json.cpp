#include "formats/engine_json.h"

#include <nlohmann/json.hpp>

#include "platform/core/version.h"
#include "flic/compass.h"

namespace {

// Keys in the order written, as aseprite writes them.
using Json = nlohmann::ordered_json;

Json Size(LONGLONG w, LONGLONG h)
{
    return Json{{"w", w}, {"h", h}};
}

}  // namespace

std::string MakeEngineJson(const CSheetLayout& layout, const CEngineJsonOptions& options)
{
    const LONGLONG w = layout.nCellWidth;
    const LONGLONG h = layout.nCellHeight;
    Json frames = options.bHash ? Json::object() : Json::array();
    for (LONGLONG k = 0; k < layout.nFrames; ++k) {
        const std::string name = std::to_string(k);
        Json item;
        if (!options.bHash)
            item["filename"] = name;
        item["frame"] = {{"x", k % layout.nColumns * w}, {"y", k / layout.nColumns * h}, {"w", w}, {"h", h}};
        item["rotated"] = false;
        item["trimmed"] = false;
        item["spriteSourceSize"] = {{"x", 0}, {"y", 0}, {"w", w}, {"h", h}};
        item["sourceSize"] = Size(w, h);
        item["duration"] = options.nDurationMs;
        if (options.bHash)
            frames[name] = std::move(item);
        else
            frames.push_back(std::move(item));
    }

    // A grid's rows, or the ordinary animation's one sequence.
    Json tags = Json::array();
    Json animations = Json::object();
    const LONGLONG nGroups = layout.bOrdinary ? (layout.nFrames > 0 ? 1 : 0) : layout.nRows;
    for (LONGLONG g = 0; g < nGroups; ++g) {
        const LONGLONG from = layout.bOrdinary ? 0 : g * layout.nColumns;
        const LONGLONG to = layout.bOrdinary ? layout.nFrames - 1 : from + layout.nColumns - 1;
        const std::string name = layout.bOrdinary ? options.stem : CompassRowName(static_cast<int>(g));
        tags.push_back({{"name", name}, {"from", from}, {"to", to}, {"direction", "forward"}});
        Json names = Json::array();
        for (LONGLONG k = from; k <= to; ++k)
            names.push_back(std::to_string(k));
        animations[name] = std::move(names);
    }

    Json meta;
    meta["app"] = "kovalin";
    meta["version"] = kKovalinVersion;
    meta["image"] = options.image;
    meta["format"] = options.format;
    meta["size"] = Size(layout.GetWidth(), layout.GetHeight());
    meta["scale"] = "1";
    meta["frameTags"] = std::move(tags);

    Json document;
    document["frames"] = std::move(frames);
    document["meta"] = std::move(meta);
    document["animations"] = std::move(animations);
    // Invalid UTF-8 in a file's stem is replaced rather than refused.
    return document.dump(1, '\t', false, Json::error_handler_t::replace) + "\n";
}
