// fuzz_seeds DOC OUTDIR: writes the seeds of the fuzz targets. bench/ gets the
// embedded default bench and every bench example (a ```json block) of DOC,
// state/ every state example of DOC (a block with a "format" field) and the
// stored form of a state with every kind of entry, rsrc/ resource expressions
// of a search, each with a resource name of the default bench, spool/ a record
// of every kind and a whole session of them, one record a line.

#include "records/record.h"
#include "sim/bench/bench.h"
#include "sim/bench/state_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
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

// A session's records as the program spools them: opened, a measurement
// block, coefficients written, a self-test, a check and closed.
std::vector<std::string> sessionRecords() {
    using namespace tk6v::records;
    CoefficientImage image{};
    image[0] = 1;
    image[5] = 0x3A;
    MeasurementBlock block;
    block.rangeCode = 2;
    block.applied = 1.0;
    for (int i = 0; i < 8; ++i)
        block.readings.push_back(1.0 + 0.0001 * i);
    block.readings[3] = std::numeric_limits<double>::quiet_NaN();
    for (int c = 0; c < tk6v::records::kChannels; ++c) {
        block.permErr[c] = 0.003;
        block.channels[c] = {1.0, 1.0002, 0.0002, 0.0004, 0.02, 0.04, 0.3, 3, c != 3};
    }
    const std::vector<std::pair<const char*, nlohmann::json>> bodies = {
        {kOpened, openedBody({"VXI carrier \"ВК-1\"", "VXI0::2::INSTR", 2, 2, 3}, image)},
        {kMeasurement, measurementBody(block)},
        {kCoefficients, coefficientsBody(image, image, -1073807339)},
        {kSelfTest, selfTestBody(0, "Самоконтроль пройден успешно")},
        {kCheck, checkBody({4, "токов", {{"I_12, мА", "300"}}, {{"Pсум, Вт", "6.1"}}})},
        {kClosed, nlohmann::json::object()},
    };
    std::vector<std::string> lines;
    int seq = 0;
    for (const auto& [kind, body] : bodies) {
        Record r;
        r.session = "6f1c2a9e-0d4b-4c1e-9a57-3b2e8d1f0a64";
        r.key = seq == 0 ? r.session : r.session.substr(0, 35) + std::to_string(seq);
        r.seq = seq++;
        r.kind = kind;
        r.stamp = {"2026-12-18T20:53:28.123Z", "метролог", "стенд-1", "1.7.1", "1A2B3C4D"};
        r.body = body;
        lines.push_back(r.toJson());
    }
    return lines;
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
    const std::vector<std::string> session = sessionRecords();
    std::string whole;
    for (std::size_t i = 0; i < session.size(); ++i) {
        write(out / "spool" / ("record-" + std::to_string(i + 1) + ".json"), session[i]);
        whole += session[i] + "\n";
    }
    write(out / "spool" / "session.jsonl", whole);
    return 0;
}
