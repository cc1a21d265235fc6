#pragma once
// A text box's selection as a classic edit box offers it to the clipboard, the primary
// selection and a drag: as text alone.

#include <QMimeData>
#include <QString>
#include <QStringList>

#include <utility>

namespace platform {

// Offers `text` as text/plain, which Qt's X clipboard serves as UTF8_STRING, STRING and TEXT,
// and as text/plain;charset=utf-8 and COMPOUND_TEXT besides, each made when first asked for.
class PlainTextData final : public QMimeData
{
public:
    explicit PlainTextData(QString text) : text_(std::move(text)) { }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QString text_;
};

}  // namespace platform
