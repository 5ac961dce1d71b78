// The translation catalogues against the sources: every id that a view or an
// option list passes to the translator has a text in both catalogues, no entry
// is empty or unused, and the compiled catalogues beside the executable give
// the same texts as their sources.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

#include <map>
#include <set>
#include <string>

namespace {

const char* const kLocales[] = {"zh_CN", "en_US"};

struct Scan {
    std::map<QString, QString> ids;  // id -> the first file that uses it
    QStringList unmarked;            // files that translate a computed id without marking their ids
};

// Literal ids of qsTrId / qtTrId calls and of QT_TRID_NOOP marks in the tool's
// QML and C++ sources. A computed id (qsTrId(modelData.id)) is allowed only in
// a file that marks the ids it computes from.
Scan ScanSources() {
    static const QRegularExpression literal(QStringLiteral(R"re(\b(?:qsTrId|qtTrId|QT_TRID_NOOP)\(\s*"([^"]*)"\s*\))re"));
    static const QRegularExpression computed(QStringLiteral(R"re(\b(?:qsTrId|qtTrId)\(\s*[^"\s])re"));
    Scan scan;
    const QString root = QStringLiteral(THALOX_SOURCE_DIR "/tool");
    QDirIterator it(root, {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            continue;
        }
        const QString text = QString::fromUtf8(f.readAll());
        const QString rel = path.mid(root.size() + 1);
        auto m = literal.globalMatch(text);
        while (m.hasNext()) scan.ids.emplace(m.next().captured(1), rel);
        if (computed.match(text).hasMatch() && !text.contains(QStringLiteral("QT_TRID_NOOP(\""))) {
            scan.unmarked << rel;
        }
    }
    return scan;
}

struct Catalogue {
    std::map<QString, QString> texts;  // id -> translation
    QStringList problems;
};

Catalogue ReadTs(const QString& locale) {
    Catalogue c;
    QFile f(QStringLiteral(THALOX_SOURCE_DIR "/tool/App/translations/Ovaris.%1.ts").arg(locale));
    if (!f.open(QIODevice::ReadOnly)) {
        c.problems << QStringLiteral("cannot read ") + f.fileName();
        return c;
    }
    QXmlStreamReader xml(&f);
    QString id;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("TS") && xml.attributes().value(QLatin1String("language")) != locale) {
            c.problems << QStringLiteral("language is not ") + locale;
        } else if (xml.name() == QLatin1String("message")) {
            id = xml.attributes().value(QLatin1String("id")).toString();
            if (id.isEmpty()) c.problems << QStringLiteral("a message without an id");
            if (c.texts.count(id)) c.problems << QStringLiteral("twice: ") + id;
        } else if (xml.name() == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            const QString text = xml.readElementText();
            if (!type.isEmpty()) c.problems << id + QStringLiteral(": marked ") + type;
            if (text.trimmed().isEmpty()) c.problems << id + QStringLiteral(": no text");
            c.texts[id] = text;
        }
    }
    if (xml.hasError()) c.problems << QStringLiteral("XML: ") + xml.errorString();
    return c;
}

TEST(Catalogues, EveryIdOfTheViewsAndListsHasATextInBothLanguages) {
    const Scan scan = ScanSources();
    EXPECT_TRUE(scan.unmarked.isEmpty()) << "computed ids without QT_TRID_NOOP marks in: "
                                         << scan.unmarked.join(QStringLiteral(", ")).toStdString();
    // The scan finds the views' ids, the marked option-list ids and the settings groups.
    for (const char* known : {"IRImage_PaletteType", "StrechType_PHE", "MeaTool_PolygonDesc", "CalcTrans_note",
                              "CameraBasicInfo", "System", "zh_CN"}) {
        EXPECT_EQ(scan.ids.count(QString::fromLatin1(known)), 1u) << known;
    }
    EXPECT_GT(scan.ids.size(), 250u);

    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        const Catalogue c = ReadTs(QString::fromLatin1(locale));
        EXPECT_TRUE(c.problems.isEmpty()) << c.problems.join(QStringLiteral("; ")).toStdString();
        for (const auto& [id, file] : scan.ids) {
            EXPECT_EQ(c.texts.count(id), 1u) << "no entry for " << id.toStdString() << " (" << file.toStdString() << ")";
        }
        for (const auto& [id, text] : c.texts) {
            EXPECT_EQ(scan.ids.count(id), 1u) << "an entry no source uses: " << id.toStdString();
        }
    }
}

// The Chinese catalogue gives Chinese: a text of Latin words only is one of
// the names installers use as they are; option lists and buttons of plain words
// (None, Off, Close, Chart, ...) go through the catalogue too.
TEST(Catalogues, ChineseTextsAreChineseButForNames) {
    const std::set<QString> names = {"GB28181", "GPIO", "MTU", "TCP", "UDP", "English"};
    const Catalogue zh = ReadTs(QStringLiteral("zh_CN"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    static const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    for (const auto& [id, text] : zh.texts) {
        if (word.match(text).hasMatch() && !han.match(text).hasMatch()) {
            EXPECT_EQ(names.count(text), 1u) << id.toStdString() << " reads \"" << text.toStdString() << "\"";
        }
    }
    // Option lists and buttons that showed English words in Chinese.
    const Scan scan = ScanSources();
    for (const char* id : {"Transform_None", "Desmear_Off", "GpioOut_Close", "Parity_None", "Gear_Auto", "BtnChart",
                           "BtnUtil", "Modbus_Disable"}) {
        EXPECT_EQ(scan.ids.count(QString::fromLatin1(id)), 1u) << id;
    }
}

// No two rows of one view or settings page read the same in either language,
// a unit in brackets at the end left aside: a unit alone does not tell two rows apart.
TEST(Catalogues, RowsOfAPageHaveDistinctLabels) {
    static const QRegularExpression row(QStringLiteral(R"re(xname:\s*qsTrId\("([^"]+)"\)(?:\s*\+\s*"([^"]*)")?)re"));
    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        const Catalogue c = ReadTs(QString::fromLatin1(locale));
        QDirIterator it(QStringLiteral(THALOX_SOURCE_DIR "/tool/Views"), {QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        int pages = 0;
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            std::map<QString, QString> seen;  // label -> id
            auto m = row.globalMatch(QString::fromUtf8(f.readAll()));
            pages += m.hasNext();
            while (m.hasNext()) {
                const auto match = m.next();
                const auto text = c.texts.find(match.captured(1));
                if (text == c.texts.end()) continue;  // reported by the first case
                static const QRegularExpression unit(QStringLiteral("\\s*[(（][^()（）]*[)）]$"));
                const QString label = QString(text->second + match.captured(2)).remove(unit);
                const auto [at, added] = seen.emplace(label, match.captured(1));
                EXPECT_TRUE(added) << f.fileName().toStdString() << ": " << at->second.toStdString() << " and "
                                   << match.captured(1).toStdString() << " both read " << label.toStdString();
            }
        }
        EXPECT_GT(pages, 10);
    }
}

// The build compiles the catalogues into the Config folder beside the
// executable, where the tool loads them; each compiled text equals its source.
TEST(Catalogues, CompiledCataloguesGiveTheSourceTexts) {
#ifndef OVARIS_CONFIG_DIR
    GTEST_SKIP() << "the tool's executable and its catalogues are not built in this configuration";
#else
    int argc = 1;
    char name[] = "catalogues";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const Scan scan = ScanSources();
    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        const Catalogue c = ReadTs(QString::fromLatin1(locale));
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(OVARIS_CONFIG_DIR "/Ovaris.%1.qm").arg(QString::fromLatin1(locale))));
        ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
        for (const auto& [id, file] : scan.ids) {
            const auto it = c.texts.find(id);
            if (it == c.texts.end()) continue;  // reported by the case above
            EXPECT_EQ(qtTrId(id.toUtf8().constData()), it->second) << id.toStdString();
        }
        QCoreApplication::removeTranslator(&translator);
    }
#endif
}

}  // namespace
