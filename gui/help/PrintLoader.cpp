// Loading the printing module (see PrintModule.h).
#include "gui/help/PrintModule.h"

#include "core/Errors.h"
#include "core/settings/Messages.h"
#include "core/settings/ProgramFolders.h"

#include <QFile>
#include <QLibrary>
#include <QStringList>

namespace vaultry {

bool printWithDialog(QWidget* parent, const char* jobTitle, PrintPages print, void* context) {
    static PrintWithDialog function = nullptr;
    if (function == nullptr) {
        const QString besideProgram =
            QFile::decodeName(QByteArray::fromStdString(programFolder())) + kPrintModuleFile;
        // Then where the build puts it and where the installation does: a program
        // copied elsewhere without the module still prints.
        const QStringList places{
            besideProgram,
            QStringLiteral(VAULTRY_BUILD_FOLDER "/") + QLatin1String(kPrintModuleFile),
            QStringLiteral(VAULTRY_INSTALL_FOLDER "/") + QLatin1String(kPrintModuleFile)};
        for (const QString& place : places) {
            // The library stays loaded for the rest of the run.
            auto* library = new QLibrary(place);
            function = reinterpret_cast<PrintWithDialog>(library->resolve(kPrintFunction));
            if (function != nullptr)
                break;
            delete library;
        }
        if (function == nullptr)
            throw VaultryError(formatMessage(kCannotOpenFile, besideProgram.toStdString()));
    }
    return function(parent, jobTitle, print, context);
}

} // namespace vaultry
