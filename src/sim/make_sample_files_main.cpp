// make-sample-files DIR [--content-seed N] [instrument options of flowmeter-sim]
//
// Writes load files for the instrument those options describe: table.tbl and
// params.par that it accepts (where it takes that kind of file), and
// table-broken.tbl and params-broken.par with a spoilt check code.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/MatchingSamples.h"
#include "sim/SampleFiles.h"
#include "sim/SimOptions.h"

int main(int argc, char** argv) {
    // argc is tested first, so argv[1] is read only when it exists. --help counts only in the
    // place of DIR; it ends with 0, a missing DIR with 2.
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::fprintf(
            stderr,
            "Usage: make-sample-files DIR [--type N] [--version N] [--serial HEX8] [--scale N]\n"
            "                         [--protocol p2p|net|both] [--content-seed N]\n"
            "Writes table.tbl, table-broken.tbl, params.par and params-broken.par into DIR,\n"
            "made for the instrument that flowmeter-sim plays with the same options.\n"
            "--content-seed (1 to 255, default 1) chooses the files' other bytes.\n");
        return argc < 2 ? 2 : 0;
    }
    try {
        const std::filesystem::path dir = argv[1];
        std::vector<std::string> args(argv + 2, argv + argc);
        int seed = 1;
        // Takes --content-seed and its value out of args, so that ParseSimOptions gets just the
        // instrument options: --type 3 --content-seed 7 leaves --type 3 and sets seed to 7. Only
        // the first occurrence is taken.
        for (auto it = args.begin(); it != args.end(); ++it) {
            if (*it != "--content-seed") continue;
            if (it + 1 == args.end()) throw std::invalid_argument("--content-seed needs a value");
            // A value that is no number, or too large for an int, makes stoi throw, which ends in
            // the catch below with status 2.
            seed = std::stoi(*(it + 1));
            if (seed < 1 || seed > 255) throw std::invalid_argument("--content-seed: 1 to 255");
            // The erase invalidates the iterator, so the loop has to end here.
            args.erase(it, it + 2);
            break;
        }
        const varnok::sim::SimOptions options = varnok::sim::ParseSimOptions(args);
        const varnok::sim::MatchingSamples samples =
            varnok::sim::MakeSamplesFor(options.meter, static_cast<std::uint8_t>(seed));
        // Reached only with the arguments parsed and the samples built, so a bad option leaves the
        // disk untouched. A directory that already exists is accepted; if a later write throws,
        // the files before it remain.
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
