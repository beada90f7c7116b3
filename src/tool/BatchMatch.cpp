/*
 * Decides which folder file belongs to which meter. JudgeFolderFile first settles whether a file
 * is sound; FitOf then tests a sound file against one meter, by the table or the parameter rules;
 * MatchMeter gathers the fits of all files and picks one or says why not. Files must be judged
 * before they are matched, since FitOf relies on the refusal and an unjudged file still carries
 * None. Nothing here reads or writes the disk.
 */
#include "tool/BatchMatch.h"

#include <algorithm>

#include "loading/ParamFile.h"
#include "loading/TableFile.h"

namespace varnok::tool {

namespace {

// Copies a full image's length from bytes, so callers check with IsTableFile first; a shorter
// vector would be read past its end.
TableImage TableImageOf(const FolderFile& file) {
    TableImage image{};
    std::copy_n(file.bytes.begin(), image.size(), image.begin());
    return image;
}

ParamImage ParamImageOf(const FolderFile& file) {
    ParamImage image{};
    std::copy_n(file.bytes.begin(), image.size(), image.begin());
    return image;
}

// Both lengths are tested because they can differ: after a failed read, size may still be 276
// while bytes is empty.
bool IsTableFile(const FolderFile& f) {
    return f.size == kTableFileSize && f.bytes.size() == static_cast<std::size_t>(kTableFileSize);
}

bool IsParamFile(const FolderFile& f) {
    return f.size == kParamFileSize && f.bytes.size() == static_cast<std::size_t>(kParamFileSize);
}

FileFit TableFit(const DeviceLink& link, const TableImage& image) {
    FileFit fit;
    // Bit 7 of byte 256 unties the file: the load then compares neither
    // type nor serial number.
    fit.untied = (image[table_layout::kSerial + 2] & 0x80) != 0;
    const bool compared = link.SerialKnown && !fit.untied;
    if (compared) {
        // A tied file must agree in type and serial number, so one that fits here also names the
        // meter. It cannot need a rewrite, as its type already matches.
        fit.fits = image[table_layout::kType] == link.DevType &&
                   TableFileSerial(image, link.DevType) == link.DevSerial;
        fit.namesSerial = fit.fits;
        return fit;
    }
    // Reached when the file is untied or the meter reports no serial number; the type is then not
    // compared, so a file of another type fits too.
    fit.fits = true;
    // The re-check before the transfer turns a type-1 file into one of the
    // instrument's type 7, 8 or 9, on disk.
    const std::uint8_t t = link.DevType;
    // For example, a type-1 file and a type-8 meter that takes full images: the file fits, but is
    // marked so that MatchMeter does not give it as Chosen.
    fit.wouldRewrite = (t == 7 || t == 8 || t == 9) && image[table_layout::kType] == 1 &&
                       IsFullImageInstrument(link.DevType, link.DevVersion);
    return fit;
}

FileFit ParamFit(const DeviceLink& link, const ParamImage& image) {
    FileFit fit;
    fit.untied = image[param_layout::kSerialSwitch] != 0;
    // Unlike a table file, a parameter file must match the meter's type even when it is untied, so
    // this test comes before the serial number is looked at.
    if (ExpectedTypeForDeviceCode(image[param_layout::kDeviceCode]) != link.DevType) return fit;
    if (link.SerialKnown && !fit.untied) {
        fit.fits = ParamFileSerial(image) == link.DevSerial;
        fit.namesSerial = fit.fits;
        return fit;
    }
    fit.fits = true;
    return fit;
}

}  // namespace

void JudgeFolderFile(FolderFile& file) {
    if (file.refusal == FolderFileRefusal::Unreadable) return;
    if (IsTableFile(file)) {
        const TableImage image = TableImageOf(file);
        // A table file carries two check codes, one for each block, and a single wrong one refuses
        // it.
        file.refusal = TableBlockCodeOk(image) && ParamBlockCodeOk(image)
                           ? FolderFileRefusal::None
                           : FolderFileRefusal::BadCodes;
    } else if (IsParamFile(file)) {
        file.refusal = ParamCodesOk(ParamImageOf(file)) ? FolderFileRefusal::None
                                                        : FolderFileRefusal::BadCodes;
    } else {
        file.refusal = FolderFileRefusal::WrongSize;
    }
}

FileFit FitOf(const DeviceLink& link, const FolderFile& file) {
    if (file.refusal != FolderFileRefusal::None) return {};
    if (link.TableCapable && IsTableFile(file)) return TableFit(link, TableImageOf(file));
    if (link.ParamCapable && IsParamFile(file)) return ParamFit(link, ParamImageOf(file));
    return {};
}

MeterMatch MatchMeter(const DeviceLink& link, const std::vector<FolderFile>& files) {
    std::vector<std::size_t> fitting;
    std::vector<std::size_t> naming;
    std::vector<std::size_t> untied;
    std::vector<FileFit> fits(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        fits[i] = FitOf(link, files[i]);
        if (!fits[i].fits) continue;
        fitting.push_back(i);
        if (fits[i].namesSerial) naming.push_back(i);
        if (fits[i].untied) untied.push_back(i);
    }
    // With a known serial number, a fitting file either names it or is untied. If A names the
    // meter and B is untied, A is taken and B ignored; without A, B is taken; with two untied
    // files and no A, the verdict is SeveralFiles. Without a serial number nothing ranks the
    // files, so all fitting ones compete.
    const std::vector<std::size_t>* choice = nullptr;
    if (!link.SerialKnown) {
        choice = &fitting;
    } else if (!naming.empty()) {
        choice = &naming;
    } else {
        choice = &untied;
    }
    MeterMatch m;
    if (choice->empty()) {
        m.verdict = MeterMatch::Verdict::NoFile;
    } else if (choice->size() > 1) {
        m.verdict = MeterMatch::Verdict::SeveralFiles;
        m.candidates = *choice;
    } else {
        // The index is set for WouldRewrite as well, so callers must check the verdict and not
        // just whether file has a value.
        m.file = choice->front();
        m.verdict = fits[*m.file].wouldRewrite ? MeterMatch::Verdict::WouldRewrite
                                               : MeterMatch::Verdict::Chosen;
    }
    return m;
}

}  // namespace varnok::tool
