// A file manager for the desktop tests: owns org.freedesktop.FileManager1 on the
// session bus it is started on and appends every ShowItems call to the file given,
// one URI a line, so that a case can tell what Vaultry asked it to show.
//
//   vaultry-fake-file-manager LOG
//
// Writes "ready" to standard output once it owns the name; ends on SIGTERM.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QObject>
#include <QStringList>

#include <cstdio>

namespace {

class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FileManager(QString log) : m_log(std::move(log)) {}

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        QFile file(m_log);
        if (!file.open(QIODevice::Append))
            return;
        for (const QString& uri : uris)
            file.write(uri.toUtf8() + '\n');
    }
    void ShowFolders(const QStringList& uris, const QString& startupId) {
        ShowItems(uris, startupId);
    }

private:
    QString m_log;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: vaultry-fake-file-manager LOG\n", stderr);
        return 2;
    }
    FileManager manager(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
        std::fprintf(stderr, "vaultry-fake-file-manager: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

#include "FakeFileManager.moc"
