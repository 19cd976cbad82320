// A soundfont as FluidSynth sees it through the synthesizer's loader: the file
// with its preset data cut down to the presets of one program number.
//
// FluidSynth keeps a model of every preset of a soundfont it loads, whether a
// channel ever chooses it or not: for FluidR3_GM's 189 presets that is 12 MB,
// more than the samples a player hears. Loaded through a view, a soundfont
// costs the model of the programs in use (the piano's: 0.2 MB); choosing
// another program loads that program's view, in a few milliseconds, beside
// the sample loading the choice always cost.
//
// The view's file is assembled, not written: the RIFF header and the new
// preset data come from memory, the information list and the sample data
// (the 140 MB) are read from the real file at their own offsets, so every
// sample keeps its place. Names of other files pass through unchanged.
#include "winmm/winmm_private.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

const char ViewMark[] = "#program=";

uint16_t Word(const std::string &data, size_t at)
{
    return uint16_t((unsigned char)data[at] | (unsigned char)data[at + 1] << 8);
}

void SetWord(std::string &data, size_t at, unsigned value)
{
    data[at] = char(value & 0xFF);
    data[at + 1] = char(value >> 8 & 0xFF);
}

std::string Dword(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++)
        bytes[i] = char(value >> 8 * i & 0xFF);
    return bytes;
}

// The parts of a soundfont file a view is made of.
struct Layout {
    long long info = 0, infoSize = 0;   // the INFO list, header included
    long long samples = 0, samplesSize = 0; // the sdta list, header included
    std::map<std::string, std::string> preset; // pdta sub-chunks by id
};

bool ReadAt(FILE *file, long long at, void *buffer, size_t size)
{
    return fseeko(file, at, SEEK_SET) == 0 && fread(buffer, 1, size, file) == size;
}

uint32_t LittleEndian(const char *bytes)
{
    return uint32_t((unsigned char)bytes[0] | (unsigned char)bytes[1] << 8 | (unsigned char)bytes[2] << 16 |
                    uint32_t((unsigned char)bytes[3]) << 24);
}

// Record sizes of the preset data's sub-chunks.
const size_t PresetHeader = 38, Bag = 4, Modulator = 10, Generator = 4, InstrumentHeader = 22, SampleHeader = 46;
const unsigned InstrumentGenerator = 41, SampleGenerator = 53;

// Records of one sub-chunk, its terminal one included; 0 when it is missing,
// empty or not made of whole records.
size_t Records(const Layout &layout, const char *id, size_t size)
{
    auto found = layout.preset.find(id);
    if (found == layout.preset.end() || found->second.empty() || found->second.size() % size)
        return 0;
    return found->second.size() / size;
}

// Whether the index at `at` of each record of a table is below `limit` and,
// where the indexes start ranges (`ordered`), none runs backwards. Only
// records whose word at `kindAt` is `kind` count, when a kind is given.
bool IndexesWithin(const std::string &table, size_t record, size_t at, size_t limit, bool ordered,
                   size_t kindAt = 0, int kind = -1)
{
    for (size_t r = 0, last = 0; r < table.size() / record; r++) {
        size_t index = Word(table, r * record + at);
        if (kind >= 0 && Word(table, r * record + kindAt) != kind)
            continue;
        if (index >= limit || (ordered && index < last))
            return false;
        last = index;
    }
    return true;
}

// What building a view relies on, checked once: every table there with its
// terminal record, every range in order and every index within its table. A
// file that fails is loaded whole, by FluidSynth's own checks.
bool Consistent(const Layout &layout)
{
    size_t presets = Records(layout, "phdr", PresetHeader), presetBags = Records(layout, "pbag", Bag),
           presetModulators = Records(layout, "pmod", Modulator), presetGenerators = Records(layout, "pgen", Generator),
           instruments = Records(layout, "inst", InstrumentHeader), bags = Records(layout, "ibag", Bag),
           modulators = Records(layout, "imod", Modulator), generators = Records(layout, "igen", Generator),
           samples = Records(layout, "shdr", SampleHeader);
    if (!presets || !presetBags || !presetModulators || !presetGenerators || !instruments || !bags || !modulators ||
        !generators || !samples || layout.preset.size() != 9)
        return false;
    const std::map<std::string, std::string> &p = layout.preset;
    // Sample links, the terminal record's aside.
    std::string links = p.at("shdr").substr(0, (samples - 1) * SampleHeader);
    return IndexesWithin(p.at("phdr"), PresetHeader, 24, presetBags, true) &&
           IndexesWithin(p.at("pbag"), Bag, 0, presetGenerators, true) &&
           IndexesWithin(p.at("pbag"), Bag, 2, presetModulators, true) &&
           IndexesWithin(p.at("pgen"), Generator, 2, instruments - 1, false, 0, InstrumentGenerator) &&
           IndexesWithin(p.at("inst"), InstrumentHeader, 20, bags, true) &&
           IndexesWithin(p.at("ibag"), Bag, 0, generators, true) &&
           IndexesWithin(p.at("ibag"), Bag, 2, modulators, true) &&
           IndexesWithin(p.at("igen"), Generator, 2, samples - 1, false, 0, SampleGenerator) &&
           IndexesWithin(links, SampleHeader, 42, samples - 1, false);
}

bool ReadLayout(const std::string &path, Layout &layout)
{
    std::unique_ptr<FILE, int (*)(FILE *)> file(fopen(path.c_str(), "rb"), fclose);
    char header[12];
    if (!file || !ReadAt(file.get(), 0, header, 12) || memcmp(header, "RIFF", 4) || memcmp(header + 8, "sfbk", 4))
        return false;
    fseeko(file.get(), 0, SEEK_END);
    long long end = ftello(file.get());
    for (long long at = 12; at + 12 <= end;) {
        char chunk[12];
        if (!ReadAt(file.get(), at, chunk, 12))
            return false;
        uint32_t size = LittleEndian(chunk + 4);
        long long whole = 8 + (long long)size + (size & 1);
        bool list = memcmp(chunk, "LIST", 4) == 0;
        std::string form(chunk + 8, 4);
        if (list && (form == "INFO" || form == "sdta" || form == "pdta") && (size < 4 || at + whole > end))
            return false; // a part the view needs runs past the end of the file
        if (list && form == "INFO") {
            layout.info = at, layout.infoSize = whole;
        } else if (list && form == "sdta") {
            layout.samples = at, layout.samplesSize = whole;
        } else if (list && form == "pdta") {
            long long listEnd = at + 8 + size;
            for (long long sub = at + 12; sub + 8 <= listEnd;) {
                char subHeader[8];
                if (!ReadAt(file.get(), sub, subHeader, 8))
                    return false;
                uint32_t subSize = LittleEndian(subHeader + 4);
                std::string id(subHeader, 4);
                // Checked before the allocation: the size is the file's word.
                if (sub + 8 + (long long)subSize > listEnd || layout.preset.count(id))
                    return false;
                std::string data(subSize, '\0');
                if (subSize && !ReadAt(file.get(), sub + 8, &data[0], subSize))
                    return false;
                layout.preset[id] = std::move(data);
                sub += 8 + (long long)subSize + (subSize & 1);
            }
        }
        at += whole;
    }
    return layout.infoSize && layout.samplesSize && Consistent(layout);
}

// Copies the zones [firstBag, endBag) of one preset or instrument: bags with
// their generators and modulators, the generator `linked` renumbered by `map`.
void CopyZones(const Layout &from, const char *bags, const char *generators, const char *modulators,
               unsigned firstBag, unsigned endBag, unsigned linked, std::map<unsigned, unsigned> &map,
               std::string &bagsOut, std::string &generatorsOut, std::string &modulatorsOut)
{
    const std::string &bag = from.preset.at(bags), &gen = from.preset.at(generators),
                      &mod = from.preset.at(modulators);
    for (unsigned b = firstBag; b < endBag; b++) {
        std::string record(4, '\0');
        SetWord(record, 0, unsigned(generatorsOut.size() / Generator));
        SetWord(record, 2, unsigned(modulatorsOut.size() / Modulator));
        bagsOut += record;
        for (unsigned g = Word(bag, b * Bag); g < Word(bag, (b + 1) * Bag); g++) {
            std::string generator = gen.substr(g * Generator, Generator);
            if (Word(generator, 0) == linked) {
                unsigned old = Word(generator, 2);
                auto found = map.emplace(old, unsigned(map.size())).first;
                SetWord(generator, 2, found->second);
            }
            generatorsOut += generator;
        }
        for (unsigned m = Word(bag, b * Bag + 2); m < Word(bag, (b + 1) * Bag + 2); m++)
            modulatorsOut += mod.substr(m * Modulator, Modulator);
    }
}

// The terminal records that close each list.
void Close(std::string &bags, std::string &generators, std::string &modulators)
{
    std::string record(4, '\0');
    SetWord(record, 0, unsigned(generators.size() / Generator));
    SetWord(record, 2, unsigned(modulators.size() / Modulator));
    bags += record;
    generators += std::string(Generator, '\0');
    modulators += std::string(Modulator, '\0');
}

std::string Terminal(const char *name, size_t size, size_t bagAt, unsigned bag)
{
    std::string record(size, '\0');
    memcpy(&record[0], name, strlen(name));
    if (bagAt)
        SetWord(record, bagAt, bag);
    return record;
}

std::string SubChunk(const char *id, const std::string &data)
{
    return std::string(id, 4) + Dword(uint32_t(data.size())) + data;
}

// The preset data of every preset numbered `program`, in any bank, with the
// instruments and samples they use, renumbered in order of use.
std::string PresetData(const Layout &from, int program)
{
    const std::string &phdr = from.preset.at("phdr"), &inst = from.preset.at("inst"),
                      &shdr = from.preset.at("shdr");
    std::string presets, pbag, pgen, pmod, instruments, ibag, igen, imod, samples;
    std::map<unsigned, unsigned> instrumentMap, sampleMap;
    size_t presetCount = phdr.size() / PresetHeader - 1;
    for (size_t p = 0; p < presetCount; p++) {
        std::string header = phdr.substr(p * PresetHeader, PresetHeader);
        if (Word(header, 20) != program)
            continue;
        SetWord(header, 24, unsigned(pbag.size() / Bag));
        presets += header;
        CopyZones(from, "pbag", "pgen", "pmod", Word(phdr, p * PresetHeader + 24),
                  Word(phdr, (p + 1) * PresetHeader + 24), InstrumentGenerator, instrumentMap, pbag, pgen, pmod);
    }
    presets += Terminal("EOP", PresetHeader, 24, unsigned(pbag.size() / Bag));
    Close(pbag, pgen, pmod);

    std::map<unsigned, unsigned> byNew;
    for (auto &entry : instrumentMap)
        byNew[entry.second] = entry.first;
    for (auto &entry : byNew) {
        unsigned old = entry.second;
        std::string header = inst.substr(old * InstrumentHeader, InstrumentHeader);
        SetWord(header, 20, unsigned(ibag.size() / Bag));
        instruments += header;
        CopyZones(from, "ibag", "igen", "imod", Word(inst, old * InstrumentHeader + 20),
                  Word(inst, (old + 1) * InstrumentHeader + 20), SampleGenerator, sampleMap, ibag, igen, imod);
    }
    instruments += Terminal("EOI", InstrumentHeader, 20, unsigned(ibag.size() / Bag));
    Close(ibag, igen, imod);

    // The other half of a stereo pair comes along; its link follows the renumbering.
    for (auto &entry : std::map<unsigned, unsigned>(sampleMap))
        sampleMap.emplace(Word(shdr, entry.first * SampleHeader + 42), unsigned(sampleMap.size()));
    byNew.clear();
    for (auto &entry : sampleMap)
        byNew[entry.second] = entry.first;
    for (auto &entry : byNew) {
        std::string header = shdr.substr(entry.second * SampleHeader, SampleHeader);
        auto link = sampleMap.find(Word(header, 42));
        SetWord(header, 42, link != sampleMap.end() ? link->second : 0);
        samples += header;
    }
    samples += Terminal("EOS", SampleHeader, 0, 0);

    std::string list = "pdta" + SubChunk("phdr", presets) + SubChunk("pbag", pbag) + SubChunk("pmod", pmod) +
                       SubChunk("pgen", pgen) + SubChunk("inst", instruments) + SubChunk("ibag", ibag) +
                       SubChunk("imod", imod) + SubChunk("igen", igen) + SubChunk("shdr", samples);
    return "LIST" + Dword(uint32_t(list.size())) + list;
}

// The layouts read so far, by path, null where the file allows no views: a
// program's view is made without reading the file's preset data again.
std::mutex LayoutsMutex;
std::map<std::string, std::shared_ptr<const Layout>> Layouts;

std::shared_ptr<const Layout> LayoutOf(const std::string &path)
{
    std::lock_guard<std::mutex> lock(LayoutsMutex);
    auto found = Layouts.find(path);
    if (found != Layouts.end())
        return found->second;
    auto layout = std::make_shared<Layout>();
    return Layouts[path] = ReadLayout(path, *layout) ? layout : nullptr;
}

// An open view: memory before and after two ranges of the real file.
struct View {
    FILE *file = nullptr;
    std::string head, tail; // RIFF header; the preset data
    long long info = 0, infoSize = 0, samples = 0, samplesSize = 0;
    long long at = 0;
    long long Size() const { return (long long)head.size() + infoSize + samplesSize + (long long)tail.size(); }
};

// The view of `program` in the file at `path`, of the given layout; null when
// the file cannot be opened or the view would outgrow a RIFF file's sizes.
View *OpenView(const std::string &path, const Layout &layout, int program)
{
    auto *view = new View;
    view->tail = PresetData(layout, program);
    view->info = layout.info, view->infoSize = layout.infoSize;
    view->samples = layout.samples, view->samplesSize = layout.samplesSize;
    long long size = 4 + view->infoSize + view->samplesSize + (long long)view->tail.size();
    view->head = "RIFF" + Dword(uint32_t(size)) + "sfbk";
    view->file = size <= 0xFFFFFFFF ? fopen(path.c_str(), "rb") : nullptr;
    if (!view->file) {
        delete view;
        return nullptr;
    }
    return view;
}

void *Open(const char *name)
{
    std::string path = name;
    size_t mark = path.rfind(ViewMark);
    if (mark != std::string::npos) {
        int program = atoi(path.c_str() + mark + strlen(ViewMark));
        path.erase(mark);
        std::shared_ptr<const Layout> layout = LayoutOf(path);
        return layout ? OpenView(path, *layout, program) : nullptr;
    }
    auto *view = new View;
    view->file = fopen(name, "rb");
    if (!view->file) {
        delete view;
        return nullptr;
    }
    fseeko(view->file, 0, SEEK_END);
    view->samplesSize = ftello(view->file); // the whole file, as one range
    return view;
}

int Read(void *buffer, fluid_long_long_t count, void *handle)
{
    View &view = *static_cast<View *>(handle);
    char *out = static_cast<char *>(buffer);
    if (count < 0 || view.at + count > view.Size())
        return FLUID_FAILED;
    // The four parts in file order, each as (start in the view, length, source).
    struct Part {
        long long start, length;
        const std::string *memory;
        long long fileAt;
    };
    long long head = (long long)view.head.size();
    Part parts[] = {{0, head, &view.head, 0},
                    {head, view.infoSize, nullptr, view.info},
                    {head + view.infoSize, view.samplesSize, nullptr, view.samples},
                    {head + view.infoSize + view.samplesSize, (long long)view.tail.size(), &view.tail, 0}};
    while (count > 0) {
        const Part *part = nullptr;
        for (const Part &p : parts)
            if (view.at >= p.start && view.at < p.start + p.length)
                part = &p;
        if (!part)
            return FLUID_FAILED;
        long long offset = view.at - part->start, n = std::min(count, part->length - offset);
        if (part->memory)
            memcpy(out, part->memory->data() + offset, n);
        else if (!ReadAt(view.file, part->fileAt + offset, out, size_t(n)))
            return FLUID_FAILED;
        out += n, count -= n, view.at += n;
    }
    return FLUID_OK;
}

int Seek(void *handle, fluid_long_long_t offset, int origin)
{
    View &view = *static_cast<View *>(handle);
    long long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? view.at : view.Size();
    if (base + offset < 0 || base + offset > view.Size())
        return FLUID_FAILED;
    view.at = base + offset;
    return FLUID_OK;
}

fluid_long_long_t Tell(void *handle)
{
    return static_cast<View *>(handle)->at;
}

int CloseView(void *handle)
{
    View *view = static_cast<View *>(handle);
    fclose(view->file);
    delete view;
    return FLUID_OK;
}

} // namespace

std::string SoundfontViewName(const std::string &path, int program)
{
    return path + ViewMark + std::to_string(program);
}

bool SoundfontViewBytes(const std::string &path, int program, std::string &bytes)
{
    Layout layout;
    View *view = ReadLayout(path, layout) ? OpenView(path, layout, program) : nullptr;
    if (!view)
        return false;
    bytes.assign(size_t(view->Size()), '\0');
    bool read = Read(&bytes[0], view->Size(), view) == FLUID_OK;
    CloseView(view);
    return read;
}

void AddSoundfontViews(fluid_synth_t *synth, fluid_settings_t *settings)
{
    fluid_sfloader_t *loader = new_fluid_defsfloader(settings);
    if (!loader)
        return;
    fluid_sfloader_set_callbacks(loader, Open, Read, Seek, Tell, CloseView);
    fluid_synth_add_sfloader(synth, loader); // asked before the built-in ones
}
