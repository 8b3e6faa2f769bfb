// The RTF reader of the shortcuts window: any bytes load into a
// document without fault and without hanging.
#include "gui/help/RtfReader.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

namespace {

int g_argc = 1;
char g_name[] = "rtf-reader-fuzzer";
char* g_argv[] = {g_name, nullptr};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A document lays its text out with fonts, which need the application object.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(g_argc, g_argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTextDocument document;
    vaultry::loadDocument(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                          document);
    (void)document.toPlainText();
    return 0;
}
