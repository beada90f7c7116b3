#pragma once

// Resource identifiers of VarnokLoader.exe. The program icon comes first, so
// that Explorer shows it for the program file.
#define IDI_PROGRAM 1  // the D-sub serial plug with its cable
#define IDI_PLUG 2     // the window's own icon: a small plug with coloured contacts

// The manifest of the dialogs' themed common controls (DialogControls).
#define IDR_DIALOG_CONTROLS 101
