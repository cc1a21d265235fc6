// The window on a high-density screen. Under QT_SCALE_FACTOR or the X resource Xft.dpi
// the whole layout grows by one factor: the window, the controls' places and sizes, and
// the fonts, with every caption still shown whole; at factor 1 it stays as laid out.
// Each run has an X server of its own, whose resources and screen touch no other test.
//   ScalingTest [--scale-factor=F] [--xft-dpi=N]
#include "app/Layout.h"
#include "platform/Application.h"
#include "support/FormFixture.h"
#include "support/Printing.h"
#include "support/PrivateXServer.h"
#include "support/XcbClient.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr int kTimeout = 5000;

// Device pixels per layout pixel that this run expects.
double expectedRatio = 1.0;

int Scaled(int layoutPixels)
{
    return static_cast<int>(std::lround(layoutPixels * expectedRatio));
}

QRect Scaled(const QRect& r)
{
    return {Scaled(r.x()), Scaled(r.y()), Scaled(r.width()), Scaled(r.height())};
}

// The smallest rectangle that holds every pixel of `image` that is (or, with `other`,
// is not) of `colour`.
QRect BoundsOf(const QImage& image, QColor colour, bool other = false)
{
    const QRgb rgb = colour.rgb() & 0xFFFFFF;
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (((image.pixel(x, y) & 0xFFFFFF) == rgb) != other) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

class Scaling : public FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        ASSERT_DOUBLE_EQ(form_->devicePixelRatioF(), expectedRatio) << "the scale has not reached Qt";
    }

    QImage Screenshot() const { return form_->screen()->grabWindow(form_->winId()).toImage(); }
};

TEST_F(Scaling, WindowAndControlsGrowAsAWhole)
{
    // The window as the X server holds it, in device pixels.
    XcbClient x;
    ASSERT_TRUE(x.Connected());
    const auto window = static_cast<xcb_window_t>(form_->winId());
    const layout::Bounds& laidOut = layout::kForm1.bounds;
    const QRect native = Scaled(QRect(laidOut.left, laidOut.top, laidOut.width, laidOut.height));
    EXPECT_TRUE(QTest::qWaitFor([&] { return x.Geometry(window) == native; }, kTimeout));
    EXPECT_EQ(x.Geometry(window), native);

    // The coloured labels where the layout puts them, each its own size times the factor.
    struct Area
    {
        const char* what;
        const TLabel* label;
        QPoint at;
        QColor colour;
    };
    const auto area = [](const TLabel* label, const layout::Control& row) {
        return Area {row.name, label, {row.bounds.left, row.bounds.top}, *row.color};
    };
    const Area areas[] = {
        area(form_->Label1, layout::Of("Label1")),
        area(form_->Label2, layout::Of("Label2")),
        area(form_->Label3, layout::Of("Label3")),
        area(form_->Label4, layout::Of("Label4")),
    };
    QImage shot;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shot = Screenshot();
            return BoundsOf(shot, areas[3].colour).isValid();
        },
        kTimeout))
        << "the window is never painted";
    EXPECT_EQ(shot.size(), native.size());
    for (const Area& a : areas) {
        SCOPED_TRACE(a.what);
        EXPECT_EQ(a.label->pos(), a.at);
        EXPECT_EQ(BoundsOf(shot, a.colour), Scaled(QRect(a.at, a.label->size())));
    }
}

TEST_F(Scaling, CaptionsGrowWithTheirLabelsAndShowWhole)
{
    for (TLabel* label : {form_->Label1, form_->Label2, form_->Label3, form_->Label4, form_->l_stat}) {
        SCOPED_TRACE(label->objectName().toStdString());
        const QColor background = label->palette().color(QPalette::Window);
        const QImage shown = label->grab().toImage();
        ASSERT_EQ(shown.size(), Scaled(label->rect()).size());
        const QRect ink = BoundsOf(shown, background, true);
        ASSERT_TRUE(ink.isValid()) << "the caption is not drawn";

        // The same caption drawn without the label's edges to stop it, at the same
        // density and broken into lines at the same width: whatever ink lies beyond the
        // label's rectangle would be cut off on the screen.
        const auto draw = [&](double ratio) {
            const int flags
                = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | (label->WordWrap() ? Qt::TextWordWrap : 0);
            const QSize room = label->size() * 3;
            QImage canvas(room * ratio, shown.format());
            canvas.setDevicePixelRatio(ratio);
            canvas.fill(background);
            QPainter painter(&canvas);
            painter.setFont(label->font());
            painter.setPen(label->palette().color(QPalette::WindowText));
            painter.drawText(
                QRect(QPoint(0, 0), QSize(label->WordWrap() ? label->width() : room.width(), room.height())), flags,
                label->text());
            painter.end();
            return BoundsOf(canvas, background, true);
        };
        EXPECT_EQ(ink, draw(expectedRatio)) << "the caption is cut off";

        // The font grows with the layout: the caption's ink is the factor times as high
        // as that of the same caption drawn at one device pixel per layout pixel.
        const QRect unscaled = draw(1.0);
        ASSERT_TRUE(unscaled.isValid());
        EXPECT_NEAR(static_cast<double>(ink.height()) / unscaled.height(), expectedRatio, 0.15);
        EXPECT_NEAR(static_cast<double>(ink.width()) / unscaled.width(), expectedRatio, 0.15);
    }
}

bool ReadOption(std::string_view arg, std::string_view name, std::string& value)
{
    if (arg.substr(0, name.size()) != name)
        return false;
    value = std::string(arg.substr(name.size()));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    std::string factor = "1", dpi;
    for (int i = 1; i < argc; ++i) {
        if (!ReadOption(argv[i], "--scale-factor=", factor) && !ReadOption(argv[i], "--xft-dpi=", dpi)) {
            std::fprintf(stderr, "ScalingTest: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    char* end = nullptr;
    const double factorValue = std::strtod(factor.c_str(), &end);
    const long dpiValue = dpi.empty() ? 96 : std::strtol(dpi.c_str(), nullptr, 10);
    if (*end != '\0' || factorValue <= 0 || dpiValue <= 0) {
        std::fprintf(stderr, "ScalingTest: bad --scale-factor or --xft-dpi\n");
        return 2;
    }
    expectedRatio = factorValue * static_cast<double>(dpiValue) / 96.0;

    // ctest counts this status as skipped.
    if (!PrivateXServer::Installed()) {
        std::puts("skipped: no X server to start: Xvfb is not installed (Debian package xvfb)");
        return 77;
    }
    // Room for the window at twice its size and place.
    PrivateXServer server;
    std::string error;
    if (!server.Start({"1600x1100"}, error)) {
        std::fprintf(stderr, "ScalingTest: %s\n", error.c_str());
        return 1;
    }
    if (!dpi.empty() && !server.SetResources("Xft.dpi:\t" + dpi + "\n")) {
        std::fprintf(stderr, "ScalingTest: cannot set Xft.dpi on %s\n", server.Display().c_str());
        return 1;
    }
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                             "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI", "QT_FONT_DPI"})
        unsetenv(name);
    if (factor != "1")
        setenv("QT_SCALE_FACTOR", factor.c_str(), 1);

    TApplication application(argc, argv);
    if (!application.Initialize())
        return 1;
    return RUN_ALL_TESTS();
}
