/*
 * Turns the meters of a bench into the closing report of a batch run. Summarise walks the meters
 * once to count outcomes and collect reasons, adds the files that were never sent, writes the
 * whole text to human in one go, and picks the ending of the run from the counts and the bench's
 * flags. SummaryJson passes on just the counts, so the ending has to be taken from the run field.
 */
#include "tool/BatchSummary.h"

#include <algorithm>

#include "tool/BatchFolder.h"
#include "tool/Format.h"
#include "tool/Language.h"
#include "tool/PortWords.h"

namespace varnok::tool {

BenchSummary Summarise(const Bench& bench, std::FILE* human) {
    BenchSummary s;
    std::string reasons;
    for (const auto& m : bench.Meters()) {
        // A port where no meter was found enters no count; it matters only to anyFound below.
        if (!m->found) continue;
        const LoadRecord& r = m->record;
        // A journal error adds a line but no count, so a meter that was loaded and then not
        // recorded still counts as loaded.
        if (!m->journalError.empty()) {
            reasons += Format("  %s: %s%s\n", PortWords(m->portNo, m->device).c_str(),
                              Tr("its record could not be committed: ", "запись не сохранена: "),
                              m->journalError.c_str());
        }
        if (r.outcome == RecordOutcome::Loaded) {
            ++s.loaded;
            continue;
        }
        const bool skip = CountsAsSkipped(r.outcome);
        (skip ? s.skipped : s.failed)++;
        std::string why = r.status.empty() ? RecordOutcomeName(r.outcome) : r.status;
        if (r.declinedQuestion) {
            why += Tr(" (declined: ", " (отклонён вопрос: ") + *r.declinedQuestion + ")";
        }
        reasons += Format("  %s: %s: %s\n", PortWords(m->portNo, m->device).c_str(),
                          skip ? Tr("skipped", "пропущен") : Tr("failed", "ошибка"), why.c_str());
    }
    std::string text = Format(
        Tr("Loaded %d, skipped %d, failed %d.\n", "Загружено %d, пропущено %d, с ошибкой %d.\n"),
        s.loaded, s.skipped, s.failed);
    text += reasons;
    for (const FolderFile& f : bench.Files()) {
        if (f.refusal == FolderFileRefusal::None) continue;
        text += Format(Tr("  file %s: never sent: %s\n", "  файл %s: не отправлялся: %s\n"),
                       f.name.c_str(), RefusalWords(f).c_str());
    }
    const bool anyFound = std::any_of(bench.Meters().begin(), bench.Meters().end(),
                                      [](const auto& m) { return m->found.has_value(); });
    if (!anyFound) {
        text += Tr("No meter answered. `varnok ports` shows what stands in the way.\n",
                   "Ни один прибор не ответил. `varnok ports` покажет, что мешает.\n");
    }
    std::fputs(text.c_str(), human);
    std::fflush(human);
    // The first condition that holds wins, so a journal failure hides an interruption, and both
    // hide the counts. With 2 loaded, 1 skipped, 0 failed and neither flag set, 1 + 0 > 0 gives
    // Incomplete.
    s.run = bench.JournalFailed()      ? FactsOf(BatchEnd::NoJournal)
            : bench.Stopping()         ? FactsOf(BatchEnd::Interrupted)
            : !anyFound                ? FactsOf(LoadOutcome::NoInstrument)
            : s.skipped + s.failed > 0 ? FactsOf(BatchEnd::Incomplete)
                                       : FactsOf(LoadOutcome::Done);
    return s;
}

Json SummaryJson(const BenchSummary& summary) {
    return {{"loaded", summary.loaded}, {"skipped", summary.skipped}, {"failed", summary.failed}};
}

}  // namespace varnok::tool
