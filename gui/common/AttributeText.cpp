/*
 * Turns raw sizes and times into text through the default QLocale; in an English locale 1536 bytes
 * reads "1.5 KiB" in readableSize and "1,536 bytes" in exactSize.
 */
#include "gui/common/AttributeText.h"

#include <QDateTime>
#include <QLocale>

namespace vaultry {

QString readableSize(uint64_t bytes) {
    return QLocale().formattedDataSize(qint64(bytes), 1, QLocale::DataSizeIecFormat);
}

QString exactSize(uint64_t bytes) {
    return QLocale().toString(qulonglong(bytes)) + QStringLiteral(" bytes");
}

QString modifiedText(int64_t seconds, bool detailed) {
    const QDateTime time = QDateTime::fromSecsSinceEpoch(qint64(seconds)).toLocalTime();
    return QLocale().toString(time, detailed ? QLocale::LongFormat : QLocale::ShortFormat);
}

} // namespace vaultry
