/*
 * Gives a Qt widget class, named by the template argument, a name setter and accessors for
 * position and size that all forward to the widget, so no geometry is kept here.
 */
#pragma once
// What every control of the window shares, on top of the Qt widget that draws it.

#include <QWidget>

#include <string>
#include <string_view>

template <class QtWidget>
class TControl : public QtWidget
{
public:
    explicit TControl(QWidget* parent) : QtWidget(parent) { }

    void SetName(std::string_view name)
    {
        // The length is passed because a string_view need not end in a NUL.
        this->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    }

    void SetBounds(int left, int top, int width, int height) { this->setGeometry(left, top, width, height); }
    int Left() const { return this->x(); }
    int Top() const { return this->y(); }
    int Width() const { return this->width(); }
    int Height() const { return this->height(); }
    void SetLeft(int left) { this->move(left, this->y()); }
    void SetTop(int top) { this->move(this->x(), top); }
    void SetWidth(int width) { this->resize(width, this->height()); }
    void SetHeight(int height) { this->resize(this->width(), height); }
};
