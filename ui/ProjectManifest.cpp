/*
 * Turns animations and their frames into indented JSON in the order given, ending with a newline;
 * no animations give an empty "animations" array.
 */
#include "ui/ProjectManifest.h"

#include <nlohmann/json.hpp>

std::string ManifestText(std::span<const quenfrel::pipeline::AnimationSource> animations) {
    // The ordered type keeps keys as inserted, "name" before "block"; plain json would sort them.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& animation : animations) {
        nlohmann::ordered_json frames = nlohmann::ordered_json::array();
        for (const auto& frame : animation.frames) {
            nlohmann::ordered_json entry = {{"file", frame.path}};
            // A frame without a center gets no "center" key.
            if (frame.center) entry["center"] = {{"x", frame.center->x}, {"y", frame.center->y}};
            frames.push_back(std::move(entry));
        }
        list.push_back(
            {{"name", animation.name}, {"block", animation.blockNumber}, {"frames", frames}});
    }
    // Names the user typed may hold bytes that aren't UTF-8: they are replaced.
    return nlohmann::ordered_json{{"animations", list}}.dump(
               2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
           "\n";
}
