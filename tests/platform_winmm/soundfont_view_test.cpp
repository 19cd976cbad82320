// Damaged soundfonts: the synthesizer cuts its views from the file's own
// tables, so a file whose tables do not hold together must give no view (and
// no crash, no read past its data); it is then loaded whole, as FluidSynth
// alone would load it, and plays or fails exactly as it would.
#include "audio_analysis.h"
#include "testing/midi_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string Le(unsigned value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; i++)
        out += char(value >> 8 * i & 0xFF);
    return out;
}

std::string Chunk(const std::string &id, const std::string &data)
{
    return id + Le(unsigned(data.size()), 4) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}

std::string Name(const char *name)
{
    std::string out(name);
    out.resize(20, '\0');
    return out;
}

std::string Gen(unsigned kind, unsigned amount)
{
    return Le(kind, 2) + Le(amount, 2);
}

// The pieces of a one-preset soundfont, program 0 of bank 0: one instrument
// looping one sine sample. A case damages a piece, then the file is assembled.
struct Tiny {
    std::string info = Chunk("ifil", Le(2, 2) + Le(1, 2)) + Chunk("isng", std::string("EMU8000\0", 8)) +
                       Chunk("INAM", std::string("Tiny\0\0", 6));
    std::string sampleData;
    std::string phdr = Name("Sine") + Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(0, 12) + Name("EOP") + Le(0, 2) +
                       Le(0, 2) + Le(1, 2) + Le(0, 12);
    std::string pbag = Le(0, 2) + Le(0, 2) + Le(1, 2) + Le(0, 2);
    std::string pmod = std::string(10, '\0');
    std::string pgen = Gen(41, 0) + Gen(0, 0);
    std::string inst = Name("Sine") + Le(0, 2) + Name("EOI") + Le(1, 2);
    std::string ibag = Le(0, 2) + Le(0, 2) + Le(2, 2) + Le(0, 2);
    std::string imod = std::string(10, '\0');
    std::string igen = Gen(54, 1) + Gen(53, 0) + Gen(0, 0); // loops; the sample
    // start, end, loop start, loop end, rate, key, correction, link, type (mono)
    std::string shdr = Name("Sine") + Le(0, 4) + Le(2000, 4) + Le(1000, 4) + Le(1900, 4) + Le(44100, 4) +
                       Le(60, 1) + Le(0, 1) + Le(0, 2) + Le(1, 2) + Name("EOS") + std::string(26, '\0');
    std::string pdtaLength; // the pdta list's size as written, when a case overrides it

    Tiny()
    {
        for (int i = 0; i < 2046; i++) // and the 46 zero samples the format asks after each
            sampleData += Le(i < 2000 ? unsigned(short(8000 * sin(2 * 3.14159265358979 * i / 100))) : 0, 2);
    }

    std::string Bytes() const
    {
        std::string pdta = "pdta" + Chunk("phdr", phdr) + Chunk("pbag", pbag) + Chunk("pmod", pmod) +
                           Chunk("pgen", pgen) + Chunk("inst", inst) + Chunk("ibag", ibag) + Chunk("imod", imod) +
                           Chunk("igen", igen) + Chunk("shdr", shdr);
        std::string pdtaList = "LIST" + (pdtaLength.empty() ? Le(unsigned(pdta.size()), 4) : pdtaLength) + pdta;
        std::string body = "sfbk" + Chunk("LIST", "INFO" + info) + Chunk("LIST", "sdta" + Chunk("smpl", sampleData)) +
                           pdtaList;
        return "RIFF" + Le(unsigned(body.size()), 4) + body;
    }
};

std::string WriteTemporary(const std::string &bytes)
{
    char path[] = "/tmp/velorin-soundfont-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return "";
    FILE *file = fdopen(fd, "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    return path;
}

} // namespace

TEST(SoundfontViews, DamagedFilesGiveNoViewAndLoadAsFluidSynthWouldLoadThemWhole)
{
    struct Case {
        const char *what;
        std::function<std::string(Tiny &)> make;
        bool view, sounds;
    } cases[] = {
        {"the intact file", [](Tiny &t) { return t.Bytes(); }, true, true},
        {"cut short in its preset data", [](Tiny &t) { return t.Bytes().substr(0, t.Bytes().size() - 60); },
         false, false},
        {"a preset data size past the end of the file",
         [](Tiny &t) { return t.pdtaLength = Le(0xFFFFFFF0u, 4), t.Bytes(); }, false, false},
        {"a sub-chunk size past the end of its list",
         [](Tiny &t) {
             std::string bytes = t.Bytes();
             size_t at = bytes.find("shdr");
             return bytes.replace(at + 4, 4, Le(0x7FFFFFF0u, 4));
         },
         false, false},
        {"an instrument index past the instruments", [](Tiny &t) { return t.pgen = Gen(41, 7) + Gen(0, 0), t.Bytes(); },
         false, false},
        {"a sample index past the samples",
         [](Tiny &t) { return t.igen = Gen(54, 1) + Gen(53, 300) + Gen(0, 0), t.Bytes(); }, false, false},
        {"a mono sample linked past the samples",
         [](Tiny &t) { return t.shdr.replace(42, 2, Le(500, 2)), t.Bytes(); }, false, true},
        {"an empty preset header table", [](Tiny &t) { return t.phdr.clear(), t.Bytes(); }, false, false},
        {"a preset's bags running backwards",
         [](Tiny &t) { return t.phdr.replace(24, 2, Le(1, 2)), t.phdr.replace(38 + 24, 2, Le(0, 2)), t.Bytes(); },
         false, false},
        {"a bag index past the bags", [](Tiny &t) { return t.inst.replace(22 + 20, 2, Le(40, 2)), t.Bytes(); }, false,
         false},
        {"a table missing, another in its place",
         [](Tiny &t) {
             std::string bytes = t.Bytes();
             return bytes.replace(bytes.find("imod"), 4, "xmod");
         },
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tiny tiny;
        std::string path = WriteTemporary(c.make(tiny));
        ASSERT_FALSE(path.empty());
        std::string view;
        EXPECT_EQ(BuiltInSoundfontView(path, 0, view), c.view);
        setenv("VELORIN_SOUNDFONT", path.c_str(), 1);
        std::vector<float> left, right, wholeLeft, wholeRight;
        bool played = RenderBuiltInSynth({0x7F4590}, 4410, left, right);
        EXPECT_EQ(RenderBuiltInSynthWholeSoundfont({0x7F4590}, 4410, wholeLeft, wholeRight), played);
        EXPECT_EQ(played, c.sounds);
        if (played) {
            EXPECT_GT(PeakDbfs(left), -30.0);
            EXPECT_TRUE(left == wholeLeft && right == wholeRight);
        }
        unsetenv("VELORIN_SOUNDFONT");
        remove(path.c_str());
    }
}

// The checks must not cost the system's soundfont its views (and the memory they save).
TEST(SoundfontViews, TheSystemSoundfontIsLoadedThroughViews)
{
    std::string soundfont = BuiltInSoundfont();
    if (soundfont.empty())
        GTEST_SKIP() << "no General MIDI soundfont installed (Debian: fluid-soundfont-gm)";
    std::string view; // the layout is checked as a whole: one program tells
    EXPECT_TRUE(BuiltInSoundfontView(soundfont, 0, view));
}
