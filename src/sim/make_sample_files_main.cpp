// make-sample-files DIR [instrument options of flowmeter-sim]
//
// Writes load files for the instrument those options describe: table.tbl and
// params.par that it accepts (where it takes that kind of file), and
// table-broken.tbl and params-broken.par with a spoilt check code.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/MatchingSamples.h"
#include "sim/SampleFiles.h"
#include "sim/SimOptions.h"

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::fprintf(
            stderr,
            "Usage: make-sample-files DIR [--type N] [--version N] [--serial HEX8] [--scale N]\n"
            "                         [--protocol p2p|net|both]\n"
            "Writes table.tbl, table-broken.tbl, params.par and params-broken.par into DIR,\n"
            "made for the instrument that flowmeter-sim plays with the same options.\n");
        return argc < 2 ? 2 : 0;
    }
    try {
        const std::filesystem::path dir = argv[1];
        const varnok::sim::SimOptions options =
            varnok::sim::ParseSimOptions(std::vector<std::string>(argv + 2, argv + argc));
        const varnok::sim::MatchingSamples samples = varnok::sim::MakeSamplesFor(options.meter);
        std::filesystem::create_directories(dir);
        varnok::sim::WriteFile((dir / "table.tbl").string(), samples.table);
        varnok::sim::WriteFile((dir / "table-broken.tbl").string(), samples.tableBroken);
        varnok::sim::WriteFile((dir / "params.par").string(), samples.params);
        varnok::sim::WriteFile((dir / "params-broken.par").string(), samples.paramsBroken);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-sample-files: %s\n", e.what());
        return 2;
    }
    return 0;
}
