/*
 * Answers requests for one text in three formats, converting the stored string anew for each
 * request after running any pending maker.
 */
#include "platform/PlainTextData.h"

#include "platform/CompoundText.h"

#include <QByteArray>
#include <QVariant>

#include <string>
#include <utility>

namespace platform {
namespace {

const QString kText = QStringLiteral("text/plain");
const QString kUtf8 = QStringLiteral("text/plain;charset=utf-8");
const QString kCompoundText = QStringLiteral("COMPOUND_TEXT");

}  // namespace

void PlainTextData::Keep() const
{
    // The maker is cleared before it runs, so a nested call returns at once, with text_ still
    // unfilled.
    if (make_)
        text_ = std::exchange(make_, nullptr)();
}

QStringList PlainTextData::formats() const
{
    return {kText, kUtf8, kCompoundText};
}

bool PlainTextData::hasFormat(const QString& mimeType) const
{
    return mimeType == kText || mimeType == kUtf8 || mimeType == kCompoundText;
}

QVariant PlainTextData::retrieveData(const QString& mimeType, QMetaType type) const
{
    Keep();
    // Only a request for a byte array gets UTF-8 here; other types get the string.
    if (mimeType == kText)
        return type.id() == QMetaType::QByteArray ? QVariant(text_.toUtf8()) : QVariant(text_);
    if (mimeType == kUtf8)
        return text_.toUtf8();
    if (mimeType == kCompoundText) {
        const std::string bytes = EncodeCompoundText(text_);
        // Copies the bytes, since the local string ends with this return.
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return {};
}

}  // namespace platform
