// fuzz_seeds DOC OUTDIR: writes the seeds of the fuzz targets. bench/ gets the
// embedded default bench and every bench example (a ```json block) of DOC,
// state/ every state example of DOC (a block with a "format" field) and the
// stored form of a state with every kind of entry, rsrc/ resource expressions
// of a search, each with a resource name of the default bench.

#include "sim/bench/bench.h"
#include "sim/bench/state_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tk6v::sim;

void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> jsonBlocks(const std::string& markdown) {
    std::vector<std::string> blocks;
    std::istringstream in(markdown);
    std::string line;
    std::string block;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line == "```json") {
            inside = true;
            block.clear();
        } else if (inside && line == "```") {
            inside = false;
            blocks.push_back(block);
        } else if (inside) {
            block += line + "\n";
        }
    }
    return blocks;
}

BenchState everyKindOfState() {
    BenchState s;
    s.generation = 7;
    s.calibratorVolts["VXI0::3::INSTR"] = 9.5;
    EepromImage image{};
    image.fill(0xFF);
    image[0] = 0x12;
    s.eeproms[moduleKey("VXI0::3::INSTR", 2)] = image;
    s.faults.push_back({CarrierFunction::MIn16, -1073807339, 3, "VXI0::3::INSTR", 2});
    s.silentBoxes.push_back("USB0::0x1A2B::0x1004::RQ0522::INSTR");
    ModuleFaultState m;
    m.eepromSilent = true;
    m.registers[4] = RegisterFault{true, 0x0100, 0x0002};
    s.moduleFaults[moduleKey("VXI0::3::INSTR", 4)] = m;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fuzz_seeds DOC OUTDIR\n";
        return 2;
    }
    std::ifstream docIn(argv[1], std::ios::binary);
    if (!docIn) {
        std::cerr << "fuzz_seeds: cannot read " << argv[1] << '\n';
        return 1;
    }
    std::ostringstream doc;
    doc << docIn.rdbuf();
    const fs::path out = argv[2];
    write(out / "bench" / "default.json", defaultBenchText());
    write(out / "state" / "every-kind.json", formatState(everyKindOfState()));
    int n = 0;
    for (const std::string& block : jsonBlocks(doc.str())) {
        const bool state = block.find("\"format\"") != std::string::npos;
        write(out / (state ? "state" : "bench") / ("doc-" + std::to_string(++n) + ".json"), block);
    }
    const char* expressions[] = {
        "?*INSTR",          "?*",   "VXI?*INSTR", "(GPIB|VXI)[0-9]*::?*INSTR", "USB[^:]+::0x1A2B::?*",
        "GPIB0::2+::INSTR", "\\?*", "[a-z]*[0-9]"};
    n = 0;
    const BenchWorld world = defaultWorld();
    for (const char* expr : expressions)
        for (const VisaResource& r : world.resources)
            write(out / "rsrc" / ("seed-" + std::to_string(++n)), std::string(expr) + "\n" + r.resource);
    return 0;
}
