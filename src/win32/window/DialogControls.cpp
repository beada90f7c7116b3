#include "win32/window/DialogControls.h"

#include "win32/window/resources/ResourceIds.h"

namespace varnok::win32 {

namespace {

// The activation context of the dialogs' manifest, made at the first
// dialog and kept for the rest of the run; INVALID_HANDLE_VALUE when it
// cannot be made.
HANDLE DialogContext() {
    static const HANDLE context = [] {
        wchar_t program[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return INVALID_HANDLE_VALUE;
        ACTCTXW request{};
        request.cbSize = sizeof(request);
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = program;
        request.lpResourceName = MAKEINTRESOURCEW(IDR_DIALOG_CONTROLS);
        return CreateActCtxW(&request);
    }();
    return context;
}

}  // namespace

DialogControls::DialogControls() {
    const HANDLE context = DialogContext();
    active_ = context != INVALID_HANDLE_VALUE && ActivateActCtx(context, &cookie_) != FALSE;
}

DialogControls::~DialogControls() {
    if (active_) DeactivateActCtx(0, cookie_);
}

}  // namespace varnok::win32
