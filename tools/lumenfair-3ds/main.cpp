// lumenfair-3ds FILE.3ds: loads a scene with the engine's importer and prints one JSON object
// describing its meshes, materials, lights, cameras and keyframe nodes. Exit 1 when the load
// fails (the importer's reason follows), 2 on wrong usage. A file the importer still reads in
// part (cut short, a chunk it cannot step over, more records than a list keeps) is printed as
// read, with a warning on stderr for each thing missing. FILE may be a pipe (/dev/stdin) and is
// named in UTF-8 on every system.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "import3ds/model_scene_3ds.h"
#include "platform/platform.h"

namespace {

constexpr const char* kUsage =
    "usage: lumenfair-3ds FILE.3ds\n"
    "Loads FILE.3ds with the engine's importer and prints what it found as JSON.\n";

// The whole file, read to its end so that a pipe works as well as a file; false with the
// system's reason in *why.
bool ReadWhole(const char* path, std::vector<uint8_t>* bytes, std::string* why) {
    // A folder opens for reading on some systems and then seems endless.
    std::error_code ignored;
    if (std::filesystem::is_directory(std::filesystem::u8path(path), ignored)) {
        *why = std::strerror(EISDIR);
        return false;
    }
    std::FILE* file = platform::OpenFile(path, "rb");
    if (!file) {
        *why = std::strerror(errno);
        return false;
    }
    uint8_t block[1 << 16];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        // Positions are 32-bit, so a larger file cannot be addressed.
        if (bytes->size() + got >= 0xFFFFFFFFu) {
            std::fclose(file);
            *why = "larger than the 4 GiB a 3DS file can address";
            return false;
        }
        bytes->insert(bytes->end(), block, block + got);
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) *why = std::strerror(error);
    return !failed;
}

// JSON string with quotes, backslashes and control characters escaped; bytes above 0x7F that
// are not valid UTF-8 become U+FFFD so the output always parses.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        // Without the unsigned conversion, bytes from 0x80 up could be negative and would pass the
        // c < 0x20 test as control characters.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // The high bits of the lead byte give the sequence length; a stray continuation byte
            // such as 0x80 matches no pattern and gets 0.
            size_t length = (c & 0xE0) == 0xC0   ? 2
                            : (c & 0xF0) == 0xE0 ? 3
                            : (c & 0xF8) == 0xF0 ? 4
                                                 : 0;
            // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 lie beyond
            // U+10FFFF. The length test comes before the loop so that a sequence cut off by the
            // end of the string is not read past it.
            bool valid = length != 0 && c >= 0xC2 && c <= 0xF4 && i + length <= s.size();
            for (size_t k = 1; valid && k < length; ++k) {
                valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
            }
            if (valid) {
                out.append(s, i, length);
                // The for loop adds the last step itself.
                i += length - 1;
            } else {
                out += "\\ufffd";
            }
        }
    }
    return out + "\"";
}

std::string Number(double v) {
    // JSON has no spelling for NaN or infinity.
    if (!std::isfinite(v)) return "null";
    char buf[32];
    // Nine significant digits are enough to restore a 32-bit float exactly; 0.1f prints as
    // 0.100000001.
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

std::string Triple(const Float3& v) {
    return "[" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + "]";
}

// Appends `"name": [...]` with one object per item, one per line, as `describe` writes it.
template <typename Items, typename Describe>
void AppendList(std::string& out, const char* name, const Items& items, Describe describe) {
    // The name goes in unescaped, so it must be plain text, as the literals passed by main are.
    out += "  \"" + std::string(name) + "\": [";
    for (size_t i = 0; i < items.size(); ++i) {
        out += i ? ",\n    " : "\n    ";
        describe(items[i]);
    }
    // The closing bracket brings a comma with it, so another member must follow every list; main
    // ends the object with animationFrameCount for that reason.
    out += items.empty() ? "],\n" : "\n  ],\n";
}

// What a file that loaded still lacks, one warning each.
void WarnOfMissingParts(const char* path, const ModelScene3DS& scene) {
    if (scene.dataEndedEarly)
        std::fprintf(stderr,
                     "lumenfair-3ds: %s: warning: the file ends early; what followed is missing "
                     "from the scene\n",
                     path);
    if (scene.brokenChunkAt >= 0)
        std::fprintf(stderr,
                     "lumenfair-3ds: %s: warning: the chunk at byte %lld is shorter than its "
                     "header; what followed it in its parent is missing from the scene\n",
                     path, static_cast<long long>(scene.brokenChunkAt));
    if (scene.recordsDropped)
        std::fprintf(stderr,
                     "lumenfair-3ds: %s: warning: more than %zu records of one kind; the rest are "
                     "missing from the scene\n",
                     path, kMaxSceneRecords);
}

// The scene as JSON: its meshes, materials, lights, cameras and keyframe nodes.
std::string DescribeScene(const ModelScene3DS& scene) {
    std::string out = "{\n";
    AppendList(out, "meshes", scene.meshes, [&](const SceneMesh& m) {
        out += "{\"name\": " + Quoted(m.GetName());
        out += ", \"vertices\": " + std::to_string(m.positions.size());
        out += ", \"faces\": " + std::to_string(m.faces.size());
        out += ", \"materials\": [";
        for (size_t k = 0; k < m.materials.size(); ++k) {
            out += (k ? ", " : "") + Quoted(scene.materials.at(m.materials[k]).GetName());
        }
        out += "], \"hasTextureCoordinates\": ";
        out += m.hasTextureCoordinates ? "true" : "false";
        out += ", \"matrix\": [";
        for (int k = 0; k < 16; ++k) out += (k ? ", " : "") + Number(m.matrix[k]);
        out += "]}";
    });

    AppendList(out, "materials", scene.materials, [&](const SceneMaterial& m) {
        out += "{\"name\": " + Quoted(m.GetName()) + ", \"index\": " + std::to_string(m.index);
        out += ", \"shading\": " + std::to_string(m.shading) + ", \"maps\": {";
        static const char* const kSlotNames[kMapSlotCount] = {"texture",    "texture2", "opacity",
                                                              "reflection", "bump",     "specular"};
        bool first = true;
        for (int s = 0; s < kMapSlotCount; ++s) {
            if (m.maps[s].name[0] == 0) continue;
            out += first ? "" : ", ";
            out += Quoted(kSlotNames[s]) + ": " + Quoted(m.maps[s].name);
            first = false;
        }
        out += "}}";
    });

    AppendList(out, "lights", scene.lights, [&](const SceneLight& l) {
        out += "{\"name\": " + Quoted(l.GetName()) + ", \"position\": " + Triple(l.position);
        out += ", \"colour\": " + Triple(l.colour) + ", \"spotTarget\": " + Triple(l.spotTarget);
        out += ", \"hotspot\": " + Number(l.hotspot) + ", \"falloff\": " + Number(l.falloff);
        out += ", \"innerRange\": " + Number(l.innerRange);
        out += ", \"outerRange\": " + Number(l.outerRange) + "}";
    });

    AppendList(out, "cameras", scene.cameras, [&](const SceneCamera& c) {
        out += "{\"name\": " + Quoted(c.GetName()) + ", \"position\": " + Triple(c.position);
        out += ", \"target\": " + Triple(c.target) + ", \"fov\": " + Number(c.fieldOfView);
        out += ", \"near\": " + Number(c.nearPlane) + ", \"far\": " + Number(c.farPlane) + "}";
    });

    AppendList(out, "nodes", scene.nodes, [&](const KeyframeNode& n) {
        out += "{\"name\": " + Quoted(n.name);
        out += ", \"positionFrames\": " + std::to_string(n.framePositions.size() / 3);
        out += ", \"rotationFrames\": " + std::to_string(n.frameRotations.size() / 4);
        out += ", \"pivots\": " + std::to_string(n.pivots.size());
        out += ", \"positionKeys\": " + std::to_string(n.positionKeyCount);
        out += ", \"rotationKeys\": " + std::to_string(n.rotationKeyCount) + "}";
    });
    out += "  \"animationFrameCount\": " + std::to_string(scene.animationFrameCount) + "\n}\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    if (arguments.size() == 2 && (arguments[1] == "--help" || arguments[1] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (arguments.size() != 2 || (arguments[1].size() > 1 && arguments[1][0] == '-')) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* path = arguments[1].c_str();
    ModelScene3DS scene;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadWhole(path, &bytes, &why)) {
        std::fprintf(stderr, "lumenfair-3ds: cannot load %s: %s\n", path, why.c_str());
        return 1;
    }
    if (!scene.LoadMemory(bytes.data(), bytes.size())) {
        std::fprintf(stderr, "lumenfair-3ds: cannot load %s: %s\n", path,
                     scene.loadFailure.c_str());
        return 1;
    }
    WarnOfMissingParts(path, scene);
    std::fputs(DescribeScene(scene).c_str(), stdout);
    return 0;
}
