// Every resource path the programs name is in a resource file, and every
// picture among them loads (no empty gutters, no generated stand-ins).
#include "ShellTestEnv.h"
#include "support/QtTestPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

namespace {

const QString kRoot = dvtest::qSourceDir();

// Resource path -> the file behind it, from every .qrc of the tree.
std::map<QString, QString> resourceFiles()
{
    std::map<QString, QString> files;
    for (const QString &top : {QStringLiteral("/resources"), QStringLiteral("/src")}) {
        QDirIterator it(kRoot + top, {QStringLiteral("*.qrc")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString qrc = it.next();
            QFile file(qrc);
            if (!file.open(QIODevice::ReadOnly)) {
                // Records the failure and goes on, so one unreadable file does not hide problems
                // in the others.
                ADD_FAILURE() << qrc.toStdString();
                continue;
            }
            QXmlStreamReader xml(&file);
            // Holds for each file element until the next qresource element sets it again.
            QString prefix;
            while (!xml.atEnd()) {
                xml.readNext();
                if (!xml.isStartElement()) {
                    continue;
                }
                if (xml.name() == QLatin1String("qresource")) {
                    prefix = xml.attributes().value(QLatin1String("prefix")).toString();
                } else if (xml.name() == QLatin1String("file")) {
                    // Read before readElementText(), which moves the reader on to the closing tag,
                    // where the attributes are no longer at hand.
                    const QString alias = xml.attributes().value(QLatin1String("alias")).toString();
                    const QString name = xml.readElementText();
                    // With prefix "pics", name "img/x.png" and alias "x.png" the path is
                    // "/pics/x.png"; without the alias it is "/pics/img/x.png". cleanPath folds
                    // the doubled slashes that joining can leave.
                    const QString path = QDir::cleanPath(QLatin1Char('/') + prefix + QLatin1Char('/') +
                                                         (alias.isEmpty() ? name : alias));
                    // The key follows the alias, but the file on disk is found by its real name,
                    // relative to the folder of the .qrc. If two entries give the same path, the
                    // later one read replaces the earlier.
                    files[QLatin1Char(':') + path] = QFileInfo(qrc).absolutePath() + QLatin1Char('/') + name;
                }
            }
            // Broken XML also ends the loop, since atEnd() is true after an error. The entries
            // read up to that point are kept.
            EXPECT_FALSE(xml.hasError()) << qrc.toStdString();
        }
    }
    return files;
}

// Every ":/dovrel/..." and ":/glimra/..." path written in the sources, with
// the file that names it. Paths made up at run time ("%1") and folders are
// left out.
std::map<QString, QString> namedResources()
{
    std::map<QString, QString> named;
    // Captures the path without "qrc" and the colon. The percent sign is in the character set so
    // that a path such as ":/dovrel/a%1.png" is caught whole and can be left out below; without it
    // the match would stop early and report ":/dovrel/a" as a resource.
    const QRegularExpression pattern(QStringLiteral(R"((?:qrc)?:(/(?:dovrel|glimra)/[A-Za-z0-9_./%-]*))"));
    QDirIterator it(kRoot + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QString path = matches.next().captured(1);
            if (path.contains(QLatin1Char('%')) || path.endsWith(QLatin1Char('/')) || path.contains(QLatin1String(".."))) {
                continue;
            }
            // Puts the colon back so the keys match those of resourceFiles(). emplace keeps the
            // first source that names a path, and the source is stored relative to the root for a
            // short failure message.
            named.emplace(QLatin1Char(':') + path, source.mid(kRoot.size() + 1));
        }
    }
    return named;
}

// Goes by the ending alone, and upper case does not match: other resources are only checked for
// being present.
bool isPicture(const QString &path)
{
    return path.endsWith(QLatin1String(".png")) || path.endsWith(QLatin1String(".svg"));
}

} // namespace

TEST(ResourcePathsTest, EveryNamedResourceIsInAResourceFileAndEveryPictureLoads)
{
    const std::map<QString, QString> files = resourceFiles();
    const std::map<QString, QString> named = namedResources();
    ASSERT_GT(named.size(), 20u); // the scan found the sources
    std::vector<std::pair<QString, QImage>> pictures;
    for (const auto &[path, source] : named) {
        const auto found = files.find(path);
        if (found == files.end()) {
            ADD_FAILURE() << path.toStdString() << " (named in " << source.toStdString() << ") is in no .qrc";
            continue;
        }
        // A .qrc can list a file that is not on disk, so being listed is not enough.
        EXPECT_TRUE(QFileInfo::exists(found->second)) << found->second.toStdString();
        if (!isPicture(path)) {
            continue;
        }
        // Reads the file on disk rather than the resource, so pictures that are not linked into
        // this test are checked too, and the reader can say why one fails.
        QImageReader reader(found->second);
        QImage image = reader.read();
        EXPECT_FALSE(image.isNull()) << path.toStdString() << ": " << reader.errorString().toStdString();
        // The shell's own pictures are linked into it and load by their names.
        if (found->second.contains(QLatin1String("/resources/shell/"))) {
            EXPECT_FALSE(QImage(path).isNull()) << path.toStdString() << " is not linked into the shell";
        }
        // A picture that failed to load is added as well; its cell on the sheet then stays empty.
        pictures.emplace_back(path, image);
    }

    // A sheet of every picture on a light and on a dark ground.
    const int cell = 76;
    const int columns = 8;
    // Rounds up to whole rows: 20 pictures in 8 columns give (20 + 7) / 8 = 3 rows.
    const int rows = int((pictures.size() + columns - 1) / columns);
    // Twice the height of the rows: the upper half keeps the light fill, and the lower half is
    // painted dark below.
    QImage sheet(columns * cell, rows * cell * 2, QImage::Format_ARGB32);
    sheet.fill(QColor(0xF4, 0xF5, 0xF7));
    QPainter p(&sheet);
    p.fillRect(0, rows * cell, sheet.width(), rows * cell, QColor(46, 50, 58));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const QImage &image = pictures[i].second;
        if (image.isNull()) {
            continue;
        }
        const QImage scaled = image.scaled(QSize(48, 48), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        for (int ground = 0; ground < 2; ++ground) {
            // Centres the picture in its cell. Picture 10 sits in column 2, row 1; at 48 by 48 it
            // is drawn at x = 2 * 76 + 14 = 166 and y = 76 + 14 = 90 on the light half, and rows *
            // 76 lower on the dark one.
            const QPoint at(int(i % columns) * cell + (cell - scaled.width()) / 2,
                            ground * rows * cell + int(i / columns) * cell + (cell - scaled.height()) / 2);
            p.drawImage(at, scaled);
        }
    }
    // Ends the painting before the image is saved, while the painter object itself lives on to the
    // end of the test.
    p.end();
    const QString dir = dvtest::qShotsDir();
    QDir().mkpath(dir);
    EXPECT_TRUE(sheet.save(dir + QStringLiteral("/resource-pictures.png")));
}
