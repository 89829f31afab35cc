#include "shell/ImageControl.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace nembra {
namespace {

// The same renders added to an icon the usual way, every one read at once.
QIcon ReadAtOnce(const QStringList& files)
{
    QIcon icon;
    for (const QString& file : files)
        icon.addPixmap(QPixmap::fromImage(QImage(file)));
    return icon;
}

QImage Pixels(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Read when asked, the artwork must look exactly as if every render had been read at start: the
// same render picked for every size and ratio, scaled and greyed the same way.
TEST(Artwork, ServesEverySizeAsAnIconOfAllItsRendersWould)
{
    struct Case {
        QString path;
        QStringList more, all;
    };
    const Case cases[] = {
        {":/indicator10.png", {}, {":/indicator10.png", ":/indicator10@2x.png", ":/indicator10@3x.png"}},
        {":/indicator00.png", {}, {":/indicator00.png", ":/indicator00@2x.png"}},
        {":/nembra.png", {":/nembra-48.png", ":/nembra-128.png"},
         {":/nembra.png", ":/nembra@2x.png", ":/nembra-48.png", ":/nembra-128.png"}},
    };
    for (const Case& c : cases) {
        const QIcon lazy = ImageControl::artwork(c.path, c.more);
        const QIcon eager = ReadAtOnce(c.all);
        ASSERT_FALSE(lazy.isNull()) << c.path.toStdString();
        EXPECT_EQ(lazy.availableSizes(), eager.availableSizes()) << c.path.toStdString();
        for (const int side : {8, 16, 22, 24, 32, 40, 48, 64, 200}) {
            const QSize size(side, side);
            for (const qreal ratio : {1.0, 2.0}) {
                for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                    const std::string at = c.path.toStdString() + " " + std::to_string(side) + " x" + std::to_string(ratio)
                        + (mode == QIcon::Disabled ? " disabled" : "");
                    EXPECT_EQ(lazy.actualSize(size, mode), eager.actualSize(size, mode)) << at;
                    const QPixmap a = lazy.pixmap(size, ratio, mode), b = eager.pixmap(size, ratio, mode);
                    EXPECT_EQ(a.devicePixelRatio(), b.devicePixelRatio()) << at;
                    EXPECT_EQ(Pixels(a), Pixels(b)) << at;
                }
            }
        }
        // Painted into a double-ratio surface, as the indicator paints it.
        QImage painted[2];
        const QIcon* icons[2] = {&lazy, &eager};
        for (int k = 0; k < 2; ++k) {
            painted[k] = QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
            painted[k].setDevicePixelRatio(2.0);
            painted[k].fill(Qt::transparent);
            QPainter p(&painted[k]);
            icons[k]->paint(&p, QRect(0, 0, 16, 16));
        }
        EXPECT_EQ(painted[0], painted[1]) << c.path.toStdString();
    }
}

TEST(Artwork, AMissingPictureIsANullIcon)
{
    EXPECT_TRUE(ImageControl::artwork(QStringLiteral(":/no-such-picture.png")).isNull());
    EXPECT_TRUE(ImageControl::artwork(QStringLiteral(":/no-such-picture.png")).pixmap(16).isNull());
}

} // namespace
} // namespace nembra
