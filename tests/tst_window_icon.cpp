// The window icon that the build draws and lays beside the program, as
// ui/icon.ico: Qt's icon reader finds every size in it exactly as drawn, and
// every entry has the form that icon readers without alpha support take too.

#include "ui/icon/ico_file.h"
#include "ui/icon/icon_picture.h"

#include <QtTest>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace {

const QList<int> kSizes{16, 24, 32, 48, 64, 128, 256};

QString icon_path()
{
    return QFileInfo(QStringLiteral(TOVRIMEX_PROGRAM)).dir().filePath(QStringLiteral("ui/icon.ico"));
}

QByteArray icon_bytes()
{
    QFile file(icon_path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint32 read32(const QByteArray &bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

quint16 read16(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes.at(at)) | quint8(bytes.at(at + 1)) << 8);
}

// The largest difference of one channel between two pictures of one size.
int largest_difference(const QImage &first, const QImage &second)
{
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

} // namespace

class TestWindowIcon : public QObject
{
    Q_OBJECT

private slots:
    void icon_lies_beside_the_program()
    {
        QVERIFY2(QFileInfo(icon_path()).isFile(), qPrintable(icon_path()));
    }

    // Every size, in order, decoded by Qt's own icon reader; the pictures
    // are kept in the build folder for a look.
    void every_size_decodes_as_drawn()
    {
        QImageReader reader(icon_path());
        QCOMPARE(reader.format(), QByteArray("ico"));
        QCOMPARE(reader.imageCount(), int(kSizes.size()));
        QList<QImage> decoded;
        for (const int size : kSizes) {
            QVERIFY(reader.jumpToImage(int(decoded.size())));
            const QImage picture = reader.read();
            QVERIFY2(!picture.isNull(), qPrintable(reader.errorString()));
            QCOMPARE(picture.size(), QSize(size, size));
            QCOMPARE(largest_difference(picture, icon_picture(size)), 0);
            // A drawing on a transparent ground, not a filled square.
            QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(picture.pixel(size / 2, size / 2)), 255);
            decoded.append(picture);
        }

        int width = 0;
        for (const QImage &picture : decoded)
            width += picture.width() + 8;
        QImage review(width, 256 + 16, QImage::Format_ARGB32);
        review.fill(QColor(0xF0, 0xF5, 0xF9));
        QPainter painter(&review);
        int x = 0;
        for (const QImage &picture : decoded) {
            painter.drawImage(QPoint(x, 8), picture);
            x += picture.width() + 8;
        }
        painter.end();
        const QString path = QStringLiteral(TOVRIMEX_BINARY_DIR "/window_icon.png");
        QVERIFY2(review.save(path), qPrintable(path));
        qInfo("icon picture: %s", qPrintable(path));
    }

    // The directory and each entry's bitmap header say what the entry holds,
    // the entries follow each other without a gap, and the AND mask marks
    // exactly the fully transparent pixels.
    void entries_have_the_icon_form()
    {
        const QByteArray bytes = icon_bytes();
        QVERIFY(bytes.size() > 6);
        QCOMPARE(read16(bytes, 0), quint16(0));
        QCOMPARE(read16(bytes, 2), quint16(1));
        QCOMPARE(read16(bytes, 4), quint16(kSizes.size()));
        quint32 expected_offset = 6 + 16 * quint32(kSizes.size());
        for (int index = 0; index < kSizes.size(); ++index) {
            const int size = kSizes[index];
            const qsizetype entry = 6 + 16 * index;
            QCOMPARE(quint8(bytes.at(entry)), quint8(size % 256));
            QCOMPARE(quint8(bytes.at(entry + 1)), quint8(size % 256));
            QCOMPARE(read16(bytes, entry + 4), quint16(1));
            QCOMPARE(read16(bytes, entry + 6), quint16(32));
            const quint32 length = read32(bytes, entry + 8);
            const quint32 offset = read32(bytes, entry + 12);
            QCOMPARE(offset, expected_offset);
            const int mask_row = (size + 31) / 32 * 4;
            QCOMPARE(length, quint32(40 + size * size * 4 + mask_row * size));
            QVERIFY(qsizetype(offset + length) <= bytes.size());
            expected_offset += length;

            QCOMPARE(read32(bytes, offset), quint32(40));
            QCOMPARE(read32(bytes, offset + 4), quint32(size));
            QCOMPARE(read32(bytes, offset + 8), quint32(2 * size));
            QCOMPARE(read16(bytes, offset + 12), quint16(1));
            QCOMPARE(read16(bytes, offset + 14), quint16(32));
            QCOMPARE(read32(bytes, offset + 16), quint32(0));

            // Rows bottom-up in both the pixels and the mask.
            const qsizetype pixels = offset + 40;
            const qsizetype mask = pixels + qsizetype(size) * size * 4;
            int mismatches = 0;
            for (int row = 0; row < size; ++row) {
                for (int x = 0; x < size; ++x) {
                    const bool clear = quint8(bytes.at(pixels + (qsizetype(row) * size + x) * 4 + 3)) == 0;
                    const bool masked = quint8(bytes.at(mask + qsizetype(row) * mask_row + x / 8)) & (0x80 >> (x % 8));
                    mismatches += clear != masked;
                }
            }
            QCOMPARE(mismatches, 0);
        }
        QCOMPARE(qsizetype(expected_offset), bytes.size());
    }

    // What the format cannot hold gives no file at all.
    void pictures_an_icon_cannot_hold()
    {
        QVERIFY(ico_file({}).isEmpty());
        QVERIFY(ico_file({QImage()}).isEmpty());
        QVERIFY(ico_file({icon_picture(16), icon_picture(257)}).isEmpty());
        QVERIFY(!ico_file({icon_picture(16), icon_picture(256)}).isEmpty());
    }
};

QTEST_MAIN(TestWindowIcon)
#include "tst_window_icon.moc"
