// The printing module, vaultry-print.so: the print dialog and the printer, the
// only part of Vaultry that links Qt's printing support (see PrintModule.h).
#include "gui/help/PrintModule.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QString>

#include <type_traits>

extern "C" Q_DECL_EXPORT bool vaultryPrintWithDialog(QWidget* parent, const char* jobTitle,
                                                     vaultry::PrintPages print, void* context) {
    // A module function of exactly the type the program calls it by.
    static_assert(std::is_same_v<decltype(&vaultryPrintWithDialog), vaultry::PrintWithDialog>);
    QPrinter printer;
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("printDialog"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    printer.setDocName(QString::fromUtf8(jobTitle));
    print(context, printer);
    return true;
}
