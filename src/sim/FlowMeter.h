#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/ImageChecks.h"
#include "sim/MeterConfig.h"
#include "sim/RequestParser.h"

namespace varnok::sim {

enum class Direction {
    In,   // from the program to the instrument
    Out,  // from the instrument to the program
};

struct LogEntry {
    std::uint64_t timeUs;
    Direction dir;
    std::uint8_t byte;
};

// One image the instrument took after a start request.
struct ReceivedImage {
    std::vector<std::uint8_t> bytes;
    ImageKind kind;
    bool checkCodesOk;
};

// One recognised request (or a completed data phase) in the order seen.
struct ExchangeRecord {
    Exchange exchange;
    std::uint64_t timeUs;
    bool answered;  // the instrument sent something back (possibly faulty)
};

// Byte-level model of one flow meter on a serial line. It does no I/O: the
// line feeds it every byte that arrives and sends what it returns.
//
// The instrument understands the identification requests of both protocols,
// the state request, the start request and the data that follows it; a
// request it does not understand is dropped byte by byte until a known one
// lines up again. Which protocol it answers, its identity and its faults come
// from MeterConfig.
class FlowMeter {
public:
    explicit FlowMeter(MeterConfig config = {});

    // One byte arrived at timeUs; returns the bytes the instrument sends back
    // in answer (usually none).
    std::vector<std::uint8_t> Receive(std::uint8_t byte, std::uint64_t timeUs);

    // The port was closed or reopened: a half-received request or data phase
    // is forgotten. A hung-up instrument stays hung up.
    void LineReset();

    // The instrument has disappeared from the line (hangUpAfterDataBytes,
    // vanishOn).
    bool HungUp() const { return hungUp_; }
    // The instrument sends MeterConfig::floodByte without end (floodAfter).
    bool Flooding() const;

    const MeterConfig& Config() const { return config_; }
    // Changes take effect with the next byte.
    MeterConfig& Config() { return config_; }

    // Data bytes taken after the start reply; 0 when the instrument takes no
    // data (and so ignores start requests). Table types 1, 2, 7, 8, 9, 10 take
    // 276 bytes when they take the whole image (version above 70, or type 2,
    // 7, 8, 9 or 10) and 260 otherwise; parameter types 0, 5, 6, 11, 16 take
    // 50. MeterConfig::dataLength overrides this.
    std::size_t DataLength() const;
    bool IsTableType() const;
    bool InDataPhase() const { return inData_; }
    std::size_t DataBytesTaken() const { return data_.size(); }  // of the current data phase

    // The replies as the instrument builds them, before any fault.
    std::vector<std::uint8_t> IdentificationReply() const;  // 8 bytes
    std::vector<std::uint8_t> NetworkReply() const;         // 11 bytes
    std::vector<std::uint8_t> StateReply() const;           // 11 bytes

    const std::vector<LogEntry>& Log() const { return log_; }
    std::vector<std::uint8_t> Received() const;  // every byte received, in order
    std::vector<std::uint8_t> Sent() const;      // every byte sent, in order
    const std::vector<ReceivedImage>& Images() const { return images_; }
    const std::vector<ExchangeRecord>& Exchanges() const { return exchanges_; }
    std::vector<Exchange> ExchangeKinds() const;  // Exchanges() without times

    // Forgets the log, the images and the exchanges (not the line state).
    void ClearRecords();

private:
    std::vector<std::uint8_t> Answer(Exchange request);
    std::vector<std::uint8_t> FinishImage();
    // Puts the configured faults on a reply about to go out.
    std::vector<std::uint8_t> WithFaults(Reply which, std::vector<std::uint8_t> reply);
    bool AnswersStart(Exchange request) const;

    MeterConfig config_;
    RequestParser parser_;
    bool inData_ = false;
    bool hungUp_ = false;
    bool floodStarted_ = false;
    std::vector<std::uint8_t> data_;
    bool haveLastByte_ = false;
    std::uint64_t lastByteUs_ = 0;

    std::vector<LogEntry> log_;
    std::vector<ReceivedImage> images_;
    std::vector<ExchangeRecord> exchanges_;
};

}  // namespace varnok::sim
