// Loading the printing module (see PrintModule.h).
#include "gui/help/PrintModule.h"

#include "core/Errors.h"
#include "core/settings/Messages.h"
#include "core/settings/ProgramFolders.h"

#include <QFile>
#include <QLibrary>
#include <QStringList>

#include <memory>

namespace vaultry {

bool printWithDialog(QWidget* parent, const char* jobTitle, PrintPages print, void* context) {
    static PrintWithDialog function = nullptr;
    // The module stays loaded for the rest of the run, held here (a QLibrary
    // going away does not unload its library).
    static std::unique_ptr<QLibrary> loaded;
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
            auto library = std::make_unique<QLibrary>(place);
            function = reinterpret_cast<PrintWithDialog>(library->resolve(kPrintFunction));
            if (function != nullptr) {
                loaded = std::move(library);
                break;
            }
        }
        if (function == nullptr)
            throw VaultryError(formatMessage(kCannotOpenFile, besideProgram.toStdString()));
    }
    return function(parent, jobTitle, print, context);
}

} // namespace vaultry
