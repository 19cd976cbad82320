// TextOutA places text at the top of its character cell, fills the cell only
// when the background mode is opaque, and advances by what GetCharWidth32A
// reports. No glyph shapes are checked, only where text lands.
#include "canvas.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

const COLORREF Gray = RGB(128, 128, 128);

HFONT Arial(int height, int weight)
{
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS,
                       DRAFT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial");
}

// The box of every pixel that is no longer the background colour.
QRect Touched(const Canvas &c, COLORREF background)
{
    QRect box;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.At(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

int Width(HDC dc, char ch)
{
    int w = -1;
    EXPECT_TRUE(GetCharWidth32A(dc, UINT(uchar(ch)), UINT(uchar(ch)), &w));
    return w;
}

class TextTest : public ::testing::Test {
protected:
    Canvas c{200, 80, Gray};
    HFONT font = Arial(-29, FW_BOLD);
    HGDIOBJ oldFont = SelectObject(c.dc, font);
    ~TextTest() override
    {
        SelectObject(c.dc, oldFont);
        DeleteObject(font);
    }
};

// "Arial" is Liberation Sans here (same metrics): at a 29-pixel em its cell
// is 26 pixels of ascent (1854/2048 em) and 6 of descent (434/2048 em).
TEST_F(TextTest, OpaqueTextFillsExactlyTheCellWithTheBackgroundColour)
{
    int advance = Width(c.dc, 'A') + Width(c.dc, 'b') + Width(c.dc, 'C');
    EXPECT_EQ(SetBkMode(c.dc, OPAQUE), OPAQUE); // the default
    ASSERT_TRUE(TextOutA(c.dc, 10, 20, "AbC", 3));
    EXPECT_EQ(Touched(c, Gray), QRect(10, 20, advance, 26 + 6));
    EXPECT_EQ(c.At(10, 20), RGB(255, 255, 255)); // default background colour
    EXPECT_EQ(c.At(10 + advance - 1, 20 + 31), RGB(255, 255, 255));

    SetBkColor(c.dc, RGB(0, 200, 0));
    TextOutA(c.dc, 100, 40, "  ", 2);
    EXPECT_EQ(Touched(c, Gray), QRect(10, 20, 100 + 2 * Width(c.dc, ' ') - 10, 40 + 32 - 20));
    EXPECT_EQ(c.At(100, 40), RGB(0, 200, 0));
}

// A positive height asks for the whole cell: 32 pixels is the same 29-pixel
// em as above.
TEST_F(TextTest, APositiveHeightIsTheCellHeight)
{
    HFONT cell = Arial(32, FW_BOLD);
    SelectObject(c.dc, cell);
    TextOutA(c.dc, 10, 20, "AbC", 3);
    int advance = Width(c.dc, 'A') + Width(c.dc, 'b') + Width(c.dc, 'C');
    EXPECT_EQ(Touched(c, Gray), QRect(10, 20, advance, 32));
    SelectObject(c.dc, font);
    DeleteObject(cell);
}

// On a surface of twice the density the cell lies at the same logical place,
// its edges on whole device pixels.
TEST_F(TextTest, HiDpiCellInLogicalCoordinates)
{
    Canvas hi(200, 80, Gray, 2.0);
    HGDIOBJ old = SelectObject(hi.dc, font);
    TextOutA(hi.dc, 10, 20, "AbC", 3);
    int advance = Width(hi.dc, 'A') + Width(hi.dc, 'b') + Width(hi.dc, 'C');
    QImage image = GdiSurfaceImage(hi.dc);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(128, 128, 128))
                box |= QRect(x, y, 1, 1);
    EXPECT_EQ(box, QRect(20, 40, 2 * advance, 2 * 32));
    SelectObject(hi.dc, old);
}

TEST_F(TextTest, TransparentTextLeavesTheBackgroundAndStaysInItsCell)
{
    EXPECT_EQ(SetBkMode(c.dc, TRANSPARENT), OPAQUE);
    SetTextColor(c.dc, RGB(0, 0, 255));
    TextOutA(c.dc, 10, 20, "AbC", 3);
    int advance = Width(c.dc, 'A') + Width(c.dc, 'b') + Width(c.dc, 'C');
    QRect ink = Touched(c, Gray);
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_TRUE(QRect(10, 20, advance, 32).contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width()
                                                          << "x" << ink.height();
    EXPECT_EQ(c.At(10, 20), Gray);
    bool blue = false;
    for (int x = ink.left(); x <= ink.right(); ++x)
        blue = blue || c.At(x, ink.center().y()) == RGB(0, 0, 255);
    EXPECT_TRUE(blue) << "solid text colour somewhere across the middle of the ink";
}

// y is the top of the cell: the baseline is the ascent below it, so a
// capital stands with its last row of ink on y + ascent - 1 and its cap
// height (1409/2048 em, 20 pixels) above that.
TEST_F(TextTest, TheBaselineIsTheAscentBelowY)
{
    SetBkMode(c.dc, TRANSPARENT);
    TextOutA(c.dc, 10, 20, "E", 1);
    QRect ink = Touched(c, Gray);
    EXPECT_EQ(ink.bottom(), 20 + 26 - 1);
    EXPECT_NEAR(ink.top(), 20 + 26 - 20, 1);
}

// Drawing "ii" puts the second glyph exactly where "i" at x plus its width
// would put it: the drawn advance is GetCharWidth32A's integer width.
TEST_F(TextTest, TheDrawnAdvanceIsTheReportedWidth)
{
    for (const char *pair : {"ii", "WW", "Ab", "7."}) {
        Canvas one(200, 80, Gray), two(200, 80, Gray);
        HGDIOBJ f1 = SelectObject(one.dc, font), f2 = SelectObject(two.dc, font);
        SetBkMode(one.dc, TRANSPARENT);
        SetBkMode(two.dc, TRANSPARENT);
        TextOutA(one.dc, 10, 20, pair, 2);
        TextOutA(two.dc, 10, 20, pair, 1);
        TextOutA(two.dc, 10 + Width(two.dc, pair[0]), 20, pair + 1, 1);
        EXPECT_EQ(GdiSurfaceImage(one.dc), GdiSurfaceImage(two.dc)) << pair;
        SelectObject(one.dc, f1);
        SelectObject(two.dc, f2);
    }
}

TEST_F(TextTest, GetCharWidth32AGivesARangeOfWholePixelWidths)
{
    int widths[26];
    ASSERT_TRUE(GetCharWidth32A(c.dc, 'a', 'z', widths));
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(widths[i], Width(c.dc, char('a' + i))) << char('a' + i);
    EXPECT_LT(Width(c.dc, 'i'), Width(c.dc, 'm'));
    EXPECT_GT(Width(c.dc, ' '), 0);
    // Arial's (and Liberation Sans') digits share one width.
    int digits[10];
    ASSERT_TRUE(GetCharWidth32A(c.dc, '0', '9', digits));
    for (int d : digits)
        EXPECT_EQ(d, digits[0]);
    EXPECT_FALSE(GetCharWidth32A(c.dc, 'z', 'a', widths));
    EXPECT_FALSE(GetCharWidth32A(c.dc, 'a', 'z', nullptr));
}

TEST_F(TextTest, AMissingFaceFallsBackToAnotherFace)
{
    HFONT missing = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "No Such Face Here");
    ASSERT_NE(missing, nullptr);
    SelectObject(c.dc, missing);
    EXPECT_GT(Width(c.dc, 'W'), 0);
    SetBkMode(c.dc, TRANSPARENT);
    TextOutA(c.dc, 10, 20, "W", 1);
    EXPECT_FALSE(Touched(c, Gray).isEmpty());
    SelectObject(c.dc, font);
    DeleteObject(missing);
}

TEST_F(TextTest, SelectingAFontReturnsTheOneItReplaces)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT other = Arial(-13, FW_NORMAL);
    EXPECT_EQ(SelectObject(dc, font), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(SelectObject(dc, other), font);
    EXPECT_EQ(SelectObject(dc, GetStockObject(SYSTEM_FONT)), other);
    DeleteDC(dc);
    DeleteObject(other);
}

// The music font: symbol-encoded, asked for with the symbol character set.
// Each byte reaches the glyph the font has at 0xF000 + byte.
TEST(SymbolFontTest, MaestroGlyphsAndCellAtA48PixelEm)
{
    // The source tree's font: from the environment, else from where this file lies.
    QString source = qEnvironmentVariable("VELORIN_SOURCE_DIR");
    if (source.isEmpty())
        source = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../..";
    QString path = QDir(source).absoluteFilePath("fonts/MAESTRO_.TTF");
    if (!QFile::exists(path))
        GTEST_SKIP() << "fonts/MAESTRO_.TTF not found";
    ASSERT_EQ(AddFontResourceA(path.toLocal8Bit().constData()), 1);
    HFONT music = CreateFontA(-48, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, OUT_STROKE_PRECIS,
                              CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH, "Maestro");
    Canvas c(200, 150);
    HGDIOBJ old = SelectObject(c.dc, music);
    EXPECT_EQ(Width(c.dc, '='), 60);
    EXPECT_EQ(Width(c.dc, '&'), 31);
    EXPECT_EQ(Width(c.dc, 'w'), 25);

    // The staff segment in an opaque cell 70 + 34 pixels high; its bottom
    // line lies 70 pixels below y (2 pixels thick, rows 69 and 70).
    SetBkColor(c.dc, RGB(255, 255, 0));
    TextOutA(c.dc, 10, 20, "=", 1);
    // The lines reach one pixel into the next segment, so that segments join.
    EXPECT_EQ(Touched(c, RGB(255, 255, 255)), QRect(10, 20, 61, 104));
    EXPECT_EQ(c.At(10 + 59, 20 + 64), RGB(255, 255, 0));
    EXPECT_EQ(c.At(10 + 60, 20 + 64), RGB(255, 255, 255));
    EXPECT_EQ(c.At(40, 20 + 69), RGB(0, 0, 0));
    EXPECT_EQ(c.At(40, 20 + 70), RGB(0, 0, 0));
    EXPECT_EQ(c.At(40, 20 + 64), RGB(255, 255, 0));
    EXPECT_EQ(c.At(40, 20 + 58), RGB(0, 0, 0)); // the next line up, 12 pixels higher

    // A whole note's head is centred 70 pixels below y.
    Canvas n(100, 150);
    SelectObject(n.dc, music);
    SetBkMode(n.dc, TRANSPARENT);
    TextOutA(n.dc, 10, 20, "w", 1);
    QRect head = Touched(n, RGB(255, 255, 255));
    EXPECT_NEAR(head.center().y(), 20 + 70, 1);
    EXPECT_NEAR(head.center().x(), 10 + 12, 1);
    SelectObject(n.dc, GetStockObject(SYSTEM_FONT));

    SelectObject(c.dc, old);
    DeleteObject(music);
    EXPECT_TRUE(RemoveFontResourceA(path.toLocal8Bit().constData()));
}

// A bare file name is looked for in the working directory first, then
// beside the executable, then in ../share/velorin from the executable (an
// installed tree). A garbage file found first is not skipped.
class FontResourceTest : public ::testing::Test {
protected:
    QTemporaryDir work;
    QString font = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
    // Test cases run in parallel processes that share the executable's folder.
    QString name = QString("VelorinProbe%1.ttf").arg(QCoreApplication::applicationPid());
    QByteArray bare = name.toLocal8Bit();
    QString beside = QCoreApplication::applicationDirPath() + "/" + name;
    QString shareDir = QCoreApplication::applicationDirPath() + "/../share/velorin";
    QString shared = shareDir + "/" + name;
    QString previous = QDir::currentPath();
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(font));
        ASSERT_TRUE(QDir::setCurrent(work.path()));
    }
    void TearDown() override
    {
        QDir::setCurrent(previous);
        QFile::remove(beside);
        QFile::remove(shared);
    }
    static void Garbage(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a font at all");
    }
};

TEST_F(FontResourceTest, MissingFileAddsNothing)
{
    EXPECT_EQ(AddFontResourceA(bare.constData()), 0);
    EXPECT_FALSE(RemoveFontResourceA(bare.constData()));
    EXPECT_EQ(AddFontResourceA(""), 0);
}

TEST_F(FontResourceTest, WorkingDirectoryFirst)
{
    ASSERT_TRUE(QFile::copy(font, work.path() + "/" + name));
    Garbage(beside);
    EXPECT_EQ(AddFontResourceA(bare.constData()), 1);
    EXPECT_TRUE(RemoveFontResourceA(bare.constData()));
    EXPECT_FALSE(RemoveFontResourceA(bare.constData()));

    QFile::remove(work.path() + "/" + name);
    Garbage(work.path() + "/" + name);
    ASSERT_TRUE(QFile::remove(beside));
    ASSERT_TRUE(QFile::copy(font, beside));
    EXPECT_EQ(AddFontResourceA(bare.constData()), 0); // the working directory's file is taken
}

TEST_F(FontResourceTest, ThenBesideTheExecutable)
{
    ASSERT_TRUE(QFile::copy(font, beside));
    EXPECT_EQ(AddFontResourceA(bare.constData()), 1);
    EXPECT_TRUE(RemoveFontResourceA(bare.constData()));
}

TEST_F(FontResourceTest, ThenInTheInstalledDataFolder)
{
    ASSERT_TRUE(QDir().mkpath(shareDir));
    ASSERT_TRUE(QFile::copy(font, shared));
    EXPECT_EQ(AddFontResourceA(bare.constData()), 1);
    EXPECT_TRUE(RemoveFontResourceA(bare.constData()));

    // The executable's own folder comes first.
    Garbage(beside);
    EXPECT_EQ(AddFontResourceA(bare.constData()), 0);
}

} // namespace
