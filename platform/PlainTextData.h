#pragma once
// A text box's selection as a classic edit box offers it to the clipboard, the primary
// selection and a drag: as text alone.

#include <QMimeData>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace platform {

// Offers `text` as text/plain, which Qt's X clipboard serves as UTF8_STRING, STRING and TEXT,
// and as text/plain;charset=utf-8 and COMPOUND_TEXT besides, each made when first asked for.
class PlainTextData final : public QMimeData
{
public:
    explicit PlainTextData(QString text) : text_(std::move(text)) { }
    // The text that `make` gives when the text is first asked for, or at Keep().
    explicit PlainTextData(std::function<QString()> make) : make_(std::move(make)) { }

    // Makes the text now, where it is still to be made: before what it is made of changes.
    void Keep() const;

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    mutable std::function<QString()> make_;
    mutable QString text_;
};

}  // namespace platform
