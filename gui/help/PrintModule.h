// Printing lives in a module of its own, vaultry-print.so beside the program, so
// that Qt's printing support is loaded only when something is printed, never at
// start. The program loads the module on the first print and calls its one
// function through printWithDialog.
#pragma once

class QPagedPaintDevice;
class QWidget;

namespace vaultry {

// Paints the document onto the printer's pages; context is the caller's.
using PrintPages = void (*)(void* context, QPagedPaintDevice& printer);

// The module's file name, and the name and type of its one function: it shows
// the print dialog over parent; when the user confirms it, the job is titled
// jobTitle (UTF-8) and print paints the pages. True when the document was printed.
inline constexpr char kPrintModuleFile[] = "vaultry-print.so";
inline constexpr char kPrintFunction[] = "vaultryPrintWithDialog";
using PrintWithDialog = bool (*)(QWidget* parent, const char* jobTitle, PrintPages print,
                                 void* context);

// Loads the module (once) and runs its function. The module is looked for in the
// program folder, then where it was built and where it is installed. Throws
// VaultryError "Cannot open file <program folder>vaultry-print.so" when no module
// can be loaded.
bool printWithDialog(QWidget* parent, const char* jobTitle, PrintPages print, void* context);

} // namespace vaultry
