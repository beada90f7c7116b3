#pragma once
// Shared by the fuzz targets: reading the fuzzer's input, a window that
// answers from it, the load file on disk, and the checks that every run must
// pass. A broken check aborts, which the fuzzer reports with the input.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "device/Crc.h"
#include "device/Discovery.h"
#include "device/UserInterface.h"
#include "loading/LoadTexts.h"
#include "loading/Loader.h"
#include "sim/FlowMeter.h"
#include "sim/SampleFiles.h"
#include "sim/SimLine.h"

namespace varnok::fuzz {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                   \
    do {                                                                        \
        if (!(condition)) ::varnok::fuzz::Fail(#condition, __FILE__, __LINE__); \
    } while (0)

// Takes the fuzzer's bytes from the front; gives zeros once they run out.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    [[nodiscard]] bool AtEnd() const { return pos_ >= size_; }

    // A length byte, then up to that many bytes.
    Bytes Chunk() {
        const std::size_t n = std::min<std::size_t>(Byte(), size_ - pos_);
        Bytes out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }

    Bytes Rest() {
        Bytes out(data_ + pos_, data_ + size_);
        pos_ = size_;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A window whose questions are answered from a byte of the input, two bits
// per question (Yes, No, Closed, Yes), and whose file dialog picks the load
// file. It keeps what the user would see.
class FuzzUi : public UserInterface {
public:
    FuzzUi(std::string path, std::uint8_t answers) : path_(std::move(path)), answers_(answers) {}

    std::string text;
    StatusColour colour = StatusColour::Navy;
    bool loadEnabled = true;
    bool busy = false;
    int questions = 0;
    std::vector<std::string> fileErrors;

    void SetStatus(const std::string& t, std::optional<StatusColour> c) override {
        text = t;
        if (c) colour = *c;
    }
    void Repaint() override {}
    void SetLoadEnabled(bool enabled) override { loadEnabled = enabled; }
    void SetBusyCursor(bool b) override { busy = b; }
    Answer Ask(const std::string&) override {
        const int pick = (answers_ >> (2 * (questions++ % 4))) & 3;
        return pick == 1 ? Answer::No : pick == 2 ? Answer::Closed : Answer::Yes;
    }
    bool ChooseFile(std::string& path) override {
        path = path_;
        return true;
    }
    void ShowFileError(const std::string& t) override { fileErrors.push_back(t); }

private:
    std::string path_;
    std::uint8_t answers_;
};

// The load file, in a folder of its own on the memory file system when the
// machine has one; removed when the fuzzer exits.
class LoadFile {
public:
    static LoadFile& Get() {
        static LoadFile file;
        return file;
    }
    const std::string& Path() const { return path_; }

    void Write(const Bytes& bytes) const { sim::WriteFile(path_, bytes); }
    Bytes Read() const { return sim::ReadFile(path_); }

private:
    LoadFile() {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/varnok-fuzz-XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        dir_ = pattern;
        path_ = dir_ + "/load.bin";
    }
    ~LoadFile() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
    std::string path_;
};

// True when the first n bytes of the reply are there and its last two carry
// the check code of the others, low byte first.
inline bool ReplyValid(const Bytes& reply, std::size_t n) {
    if (reply.size() < n) return false;
    const std::uint16_t crc = CrcOf(reply.data(), n - 2);
    return reply[n - 2] == LowByte(crc) && reply[n - 1] == HighByte(crc);
}

inline bool KnownStatusText(const std::string& text) {
    static const std::set<std::string> texts{
        "",
        kTextConnected,
        kTextNotConnected,
        kTextNotSupported,
        kTextNeedPointToPoint,
        kTextWrongSize,
        kTextDone,
        kTextTypeMismatch,
        kTextSerialMismatch,
        kTextTableFileCorrupt,
        kTextTableLinkLost,
        kTextReplyCorrupt,
        kTextTableNotLoaded,
        kTextBadTableCode,
        kTextBadParamBlockCode,
        kTextParamFileCorrupt,
        kTextParamLinkLost,
        kTextCancelled,
    };
    return texts.count(text) != 0;
}

// What every click must leave behind when the load file itself did not
// fail: the link ended and the port closed, the button enabled, the arrow
// cursor, a status text of the program's own, and a line used by the rules.
inline void CheckLoadEnded(const Loader& loader, const FuzzUi& ui, const sim::SimLine& line) {
    FUZZ_CHECK(ui.fileErrors.empty());
    FUZZ_CHECK(!loader.Link().Connected);
    FUZZ_CHECK(!loader.Link().PortOpen);
    FUZZ_CHECK(!line.IsAnyPortOpen());
    FUZZ_CHECK(ui.loadEnabled);
    FUZZ_CHECK(!ui.busy);
    FUZZ_CHECK(KnownStatusText(ui.text));
    FUZZ_CHECK(line.Violations().empty());
    const bool red = ui.colour == StatusColour::Red;
    FUZZ_CHECK(red == (ui.text != kTextDone && ui.text != ""));
}

// One instrument behind port 1, found by discovery, and the load file on
// disk: what every load target starts from. Click() runs the load and checks
// what every click must leave behind.
struct LoadRun {
    LoadRun(const sim::MeterConfig& config, const Bytes& file, std::uint8_t answers)
        : meter(config), ui(LoadFile::Get().Path(), answers) {
        LoadFile::Get().Write(file);
        line.Attach(1, meter);
        loader.Connection();
        FUZZ_CHECK(loader.Link().Connected);
        meter.ClearRecords();
    }

    void Click() {
        loader.Load();
        CheckLoadEnded(loader, ui, line);
    }

    bool Heard(sim::Exchange e) const {
        const auto kinds = meter.ExchangeKinds();
        return std::find(kinds.begin(), kinds.end(), e) != kinds.end();
    }

    sim::FlowMeter meter;
    sim::SimLine line;
    FuzzUi ui;
    Loader loader{line, ui, line};
};

}  // namespace varnok::fuzz

// The entry point libFuzzer calls with each input.
#define VARNOK_FUZZ_TARGET(run)                                                         \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        varnok::fuzz::FuzzInput in(data, size);                                         \
        run(in);                                                                        \
        return 0;                                                                       \
    }
