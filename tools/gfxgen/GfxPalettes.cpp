// Palettes: one name list, one column of colours per look.
#include <cmath>
#include <map>

#include "Other/Graphics/CPalette.h"
#include "gfxgen/GfxGen.h"

namespace gfxgen {

namespace {

// Channels are kept as doubles on 0..255 so that mixing rounds only once, on output.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

// looks holds one colour per entry of the "looks" list, in the same order; opacity applies to all
// of them.
struct Entry {
    std::vector<Rgb> looks;
    double opacity = 1.0;
};

// A named recipe applied to a colour to make a variant called colour name plus state name.
struct State {
    std::string how; // lighten, darken, mix
    std::string towards;
    double amount = 0;
};

// Linear interpolation: t 0 gives a and t 1 gives b. Lighten 0.25 applied to (100, 0, 0) gives
// (138.75, 63.75, 63.75).
Rgb mix(const Rgb& a, const Rgb& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

bool parseHex(const std::string& text, Rgb& out)
{
    // Accepts exactly six hex digits, with no prefix.
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    unsigned long v = std::stoul(text, nullptr, 16);
    out = {double(v >> 16 & 255), double(v >> 8 & 255), double(v & 255)};
    return true;
}

int channel(double v)
{
    // Clamps to 0..255 and then rounds to the nearest integer.
    return static_cast<int>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

} // namespace

// A single pass defines colours, variants and groups in source order, so a name must appear before
// it is used. Then one palette per look is written, holding every colour and group member from
// that look's column.
bool buildPalettes(const std::string& sourceDir, const std::string& outDir)
{
    const std::string path = sourceDir + "/Palettes/Colors.txt";
    std::vector<Line> lines;
    if (!readLines(path, lines))
        return false;

    std::vector<std::string> looks;
    std::map<std::string, State> states;
    std::map<std::string, Entry> colors;
    std::map<std::string, std::vector<Entry>> groups;
    // Colours and groups share one namespace, and variants are checked through here too.
    auto define = [&](const Line& line, const std::string& name, Entry entry) {
        if (colors.count(name) || groups.count(name))
            return fail(path, line.number, "'%s' is defined twice", name.c_str());
        colors[name] = std::move(entry);
        return true;
    };

    for (const Line& line : lines) {
        const auto& w = line.words;
        if (w[0] == "looks") {
            // Colour lines are read with the count of looks as it stands when they appear.
            looks.assign(w.begin() + 1, w.end());
        } else if (w[0] == "state" && w.size() >= 4) {
            State s;
            s.how = w[2];
            // Accepted forms are "state name mix towards amount", "state name lighten amount" and
            // "state name darken amount"; a later state of the same name replaces an earlier one.
            if (s.how == "mix" && w.size() == 5) {
                s.towards = w[3];
                if (!toDouble(w[4], s.amount))
                    return fail(path, line.number, "bad amount");
            } else if ((s.how == "lighten" || s.how == "darken") && w.size() == 4) {
                if (!toDouble(w[3], s.amount))
                    return fail(path, line.number, "bad amount");
            } else {
                return fail(path, line.number, "cannot read the state");
            }
            states[w[1]] = s;
        } else if (w[0] == "color" && w.size() >= 3 + looks.size()) {
            Entry entry;
            if (!toDouble(w[2], entry.opacity) || entry.opacity < 0 || entry.opacity > 1)
                return fail(path, line.number, "bad opacity");
            for (size_t i = 0; i < looks.size(); ++i) {
                Rgb c;
                if (!parseHex(w[3 + i], c))
                    return fail(path, line.number, "bad colour '%s'", w[3 + i].c_str());
                entry.looks.push_back(c);
            }
            size_t next = 3 + looks.size();
            // Any word after the colours must be ":".
            if (next < w.size() && w[next] != ":")
                return fail(path, line.number, "expected ':' before the states");
            // The base colour is defined before its variants, so a variant whose name clashes with
            // an existing name fails.
            if (!define(line, w[1], entry))
                return false;
            for (size_t i = next + 1; i < w.size(); ++i) {
                auto s = states.find(w[i]);
                if (s == states.end())
                    return fail(path, line.number, "unknown state '%s'", w[i].c_str());
                Entry variant = entry;
                for (size_t k = 0; k < looks.size(); ++k) {
                    // lighten mixes towards white and darken towards black; mix takes the named
                    // colour's colour for the same look.
                    Rgb target = s->second.how == "lighten" ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
                    if (s->second.how == "mix") {
                        // The colour named by towards must be defined earlier in the file; a
                        // variant defined earlier also counts.
                        auto t = colors.find(s->second.towards);
                        if (t == colors.end())
                            return fail(path, line.number, "'%s' is not defined yet", s->second.towards.c_str());
                        target = t->second.looks[k];
                    }
                    variant.looks[k] = mix(entry.looks[k], target, s->second.amount);
                }
                // The variant is named by joining the two names: "Button" with state "Hover" gives
                // "ButtonHover". It keeps the base colour's opacity.
                if (!define(line, w[1] + w[i], variant))
                    return false;
            }
        } else if (w[0] == "group" && w.size() == 5) {
            // "group name count from to" makes count evenly spaced mixes between two defined
            // colours.
            int count = 0;
            auto from = colors.find(w[3]), to = colors.find(w[4]);
            if (!toInt(w[2], count) || count < 1 || count > 256)
                return fail(path, line.number, "bad member count");
            if (from == colors.end() || to == colors.end())
                return fail(path, line.number, "unknown end colour");
            std::vector<Entry> members;
            for (int m = 0; m < count; ++m) {
                Entry e;
                e.opacity = from->second.opacity;
                // Count 5 gives t values of 0, 0.25, 0.5, 0.75 and 1; count 1 gives only the start
                // colour.
                double t = count > 1 ? double(m) / (count - 1) : 0.0;
                for (size_t k = 0; k < looks.size(); ++k)
                    e.looks.push_back(mix(from->second.looks[k], to->second.looks[k], t));
                members.push_back(e);
            }
            // Groups are kept out of colors, so the name check is written out here instead of
            // going through define.
            if (colors.count(w[1]) || groups.count(w[1]))
                return fail(path, line.number, "'%s' is defined twice", w[1].c_str());
            groups[w[1]] = members;
        } else {
            return fail(path, line.number, "cannot read the line");
        }
    }
    // Both a looks list and a colour named Default are required.
    if (looks.empty() || !colors.count("Default"))
        return fail(path, 0, "needs 'looks' and a colour 'Default'");

    for (size_t k = 0; k < looks.size(); ++k) {
        ziq::CPalette palette;
        auto put = [&](const std::string& name, const Entry& e) {
            const Rgb& c = e.looks[k];
            palette.insertColor(ziq::CString(name.c_str()))
                .assign(channel(c.r), channel(c.g), channel(c.b), 0.5, e.opacity, 0.0);
        };
        for (const auto& [name, entry] : colors)
            put(name, entry);
        for (const auto& [name, members] : groups) {
            for (size_t m = 0; m < members.size(); ++m)
                put(name + "|" + std::to_string(m), members[m]);
            palette.setGroup(ziq::CString(name.c_str()), static_cast<int>(members.size()));
        }
        // Each palette file is named after its look; looks written earlier stay on disk if a later
        // store fails.
        if (!store(palette, outDir + "/Palettes/" + looks[k] + ".pal"))
            return false;
    }
    return true;
}

} // namespace gfxgen
