#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/tool/SystemFolders.h"
#include "records/SqliteJournal.h"
#include "sim/FlowMeter.h"
#include "sim/SampleFiles.h"
#include "sim/SimLine.h"
#include "support/FixedPortLayer.h"
#include "support/TempDir.h"
#include "tool/Language.h"
#include "tool/ToolMain.h"

namespace varnok::test {

// The simulated line's port numbers, named as Windows names them.
inline std::string ComName(int portNo) { return "COM" + std::to_string(portNo); }

// Everything a program writes into one stream, read back when it is done.
class Captured {
public:
    Captured() : file_(std::tmpfile()) {}
    ~Captured() { std::fclose(file_); }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    std::FILE* File() { return file_; }
    // What was written since the last call.
    std::string Text() {
        std::fflush(file_);
        std::fseek(file_, read_, SEEK_SET);
        std::string text;
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
        read_ += static_cast<long>(text.size());
        std::fseek(file_, 0, SEEK_END);
        return text;
    }

private:
    std::FILE* file_;
    long read_ = 0;
};

// varnok's commands over the simulated line: port numbers lead to simulated
// meters, typed answers are queued by the test, and what the program prints
// is captured.
class ToolFixture : public ::testing::Test {
protected:
    ToolFixture() {
        tool::SetLanguage(tool::Language::English);
        env.openPorts = [this](const std::optional<tool::PortTarget>&) {
            auto layer = std::make_unique<FixedPortLayer>(line, line, ComName);
            layer->holderOf = holderOf;
            layer->accessDenied = accessDenied;
            return layer;
        };
        env.folders = &folders;
        env.readLine = [this]() -> std::optional<std::string> {
            if (typed.empty()) return std::nullopt;
            std::string answer = typed.front();
            typed.pop_front();
            return answer;
        };
    }

    // Keeps records in a journal of the test's own folder (never the
    // user's), as the system would.
    std::string KeepRecords() {
        std::string journal = dir.File("records.sqlite");
        env.defaultJournalPath = journal;
        env.hostName = "bench-test";
        env.loginName = "tester";
        env.openJournal = [](const std::string& path, bool, std::string& error) {
            return records::OpenSqliteJournal(path, error);
        };
        return journal;
    }

    // The records of the journal, newest first.
    std::vector<tool::LoadRecord> Records(const std::string& journal) {
        std::string error;
        auto open = records::OpenSqliteJournal(journal, error);
        EXPECT_NE(open, nullptr) << error;
        if (!open) return {};
        return open->List({}, error).value_or(std::vector<tool::LoadRecord>{});
    }

    void Attach(int portNo, const sim::MeterConfig& config) {
        meters.push_back(std::make_unique<sim::FlowMeter>(config));
        line.Attach(portNo, *meters.back());
    }

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::string path = dir.File(name);
        sim::WriteFile(path, bytes);
        return path;
    }

    int Run(const std::vector<std::string>& args) {
        status = tool::RunTool(args, env);
        outText = out.Text();
        errText = err.Text();
        return status;
    }

    // Every line printed, on both streams.
    std::string Printed() const { return outText + errText; }

    sim::SimLine line;
    Captured out;
    Captured err;
    tool::SystemFolders folders;
    tool::Environment env{line, out.File(), err.File()};
    // What the port layer tells of a refused port.
    std::function<std::optional<PortHolder>(int)> holderOf;
    std::function<bool(int)> accessDenied;
    std::deque<std::string> typed;
    std::vector<std::unique_ptr<sim::FlowMeter>> meters;
    TempDir dir;
    int status = -1;
    std::string outText;
    std::string errText;
};

}  // namespace varnok::test
