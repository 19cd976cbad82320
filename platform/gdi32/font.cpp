// Logical fonts, their realisation on Qt's fonts, GetCharWidth32A and the
// private font resources.
//
// A font is realised on first use, not when created, so that a font resource
// added later still counts (GDI also picks the physical font at first use).
// Its cell comes from the OS/2 table's Windows ascent and descent, which is
// what GDI reports as tmAscent and tmDescent; Qt's own ascent may come from
// other tables, and the program places glyphs by the cell top.
#include "gdi32/gdi_private.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <vector>

static quint16 BigEndian16(const QByteArray &table, int offset)
{
    if (offset + 2 > table.size())
        return 0;
    return quint16((uchar(table[offset]) << 8) | uchar(table[offset + 1]));
}

// Whether the font carries a Windows symbol character map (platform 3,
// encoding 0): its glyphs sit at 0xF020..0xF0FF and a byte c reaches them as
// 0xF000 + c.
static bool HasSymbolCmap(const QRawFont &raw)
{
    QByteArray cmap = raw.fontTable("cmap");
    int count = BigEndian16(cmap, 2);
    for (int i = 0; i < count; ++i) {
        int record = 4 + i * 8;
        if (BigEndian16(cmap, record) == 3 && BigEndian16(cmap, record + 2) == 0)
            return true;
    }
    return false;
}

// Windows-1252 for the bytes where it differs from Latin-1.
static const ushort Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

static QChar AnsiChar(int byte)
{
    return QChar(byte >= 0x80 && byte < 0xA0 ? Cp1252High[byte - 0x80] : ushort(byte));
}

static QFont QtFontFor(const GdiFont *font, int pixels)
{
    QString face = QString::fromLatin1(font->face);
    if (face.isEmpty())
        face = QStringLiteral("Arial");
    QFont q(face);
    q.setPixelSize(qMax(1, pixels));
    int weight = font->weight <= 0 ? 400 : qBound(1, font->weight, 1000);
    q.setWeight(QFont::Weight(weight));
    q.setItalic(font->italic);
    return q;
}

// The codes asked for that are not resolved yet, looked up together. Only what
// is used is measured: each advance loads its glyph, and all 256 codes of the
// three fonts of the first paint took some 6 ms where it needs a few dozen.
void ResolveCodes(GdiFont *font, const uchar *codes, int count)
{
    QString missing;
    std::vector<uchar> which;
    for (int i = 0; i < count; ++i) {
        uchar c = codes[i];
        if (font->known[c] || std::find(which.begin(), which.end(), c) != which.end())
            continue;
        which.push_back(c);
        missing.append(font->symbolMap ? QChar(ushort(c)) : AnsiChar(c));
    }
    if (which.empty())
        return;
    QList<quint32> glyphs = font->raw.glyphIndexesForString(missing);
    glyphs.resize(qsizetype(which.size()));
    if (font->symbolMap) {
        // Qt may or may not look in the symbol map for a plain byte; asking
        // for 0xF000 + c directly finds it either way.
        for (size_t i = 0; i < which.size(); ++i) {
            if (glyphs[i] == 0) {
                QList<quint32> g = font->raw.glyphIndexesForString(QString(QChar(ushort(0xF000 + which[i]))));
                if (!g.isEmpty())
                    glyphs[i] = g[0];
            }
        }
    }
    QList<QPointF> advances = font->raw.advancesForGlyphIndexes(glyphs);
    for (size_t i = 0; i < which.size(); ++i) {
        uchar c = which[i];
        font->glyphs[c] = glyphs[i];
        font->advances[c] = qsizetype(i) < advances.size() ? qRound(advances[i].x()) : 0;
        font->known[c] = true;
    }
}

void ResolveFont(GdiFont *font)
{
    if (font->resolved)
        return;
    font->resolved = true;
    // A negative height is the em in pixels; a positive one the whole cell,
    // turned into an em through the font's own proportions; 0 a default size.
    int em = font->height < 0 ? -font->height : (font->height == 0 ? 12 : font->height);
    font->raw = QRawFont::fromFont(QtFontFor(font, em));
    QByteArray os2 = font->raw.fontTable("OS/2");
    qreal units = font->raw.unitsPerEm() > 0 ? font->raw.unitsPerEm() : 2048;
    int winAscent = BigEndian16(os2, 74), winDescent = BigEndian16(os2, 76);
    bool haveWin = os2.size() >= 78 && winAscent + winDescent > 0;
    if (font->height > 0 && haveWin) {
        em = qMax(1, qRound(font->height * units / (winAscent + winDescent)));
        font->raw = QRawFont::fromFont(QtFontFor(font, em));
    }
    if (haveWin) {
        font->ascent = qRound(winAscent * em / units);
        font->descent = qRound(winDescent * em / units);
    } else {
        font->ascent = qCeil(font->raw.ascent());
        font->descent = qCeil(font->raw.descent());
    }
    font->symbolMap = font->charSet == SYMBOL_CHARSET && HasSymbolCmap(font->raw);
}

GdiFont *NewStockFont()
{
    // The system font: a bold sans-serif face in a 16-pixel cell.
    auto *font = new GdiFont;
    font->height = 16;
    font->weight = 700;
    font->face = "Arial";
    return font;
}

HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName)
{
    // Width, angles, underline, strike-out, precision, quality and family
    // make no difference to what the program draws.
    (void)cWidth, (void)cEscapement, (void)cOrientation, (void)bUnderline, (void)bStrikeOut;
    (void)iOutPrecision, (void)iClipPrecision, (void)iQuality, (void)iPitchAndFamily;
    auto *font = new GdiFont;
    font->height = cHeight;
    font->weight = cWeight;
    font->italic = bItalic != 0;
    font->charSet = iCharSet;
    font->face = pszFaceName ? QByteArray(pszFaceName).left(31) : QByteArray();
    RegisterFontObject(font);
    return reinterpret_cast<HFONT>(font);
}

BOOL WINAPI GetCharWidth32A(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer)
{
    GdiDC *dc = DcLookup(hdc);
    if (!dc || !dc->font || !lpBuffer || iLast < iFirst || iLast > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ResolveFont(dc->font);
    uchar codes[256];
    for (UINT c = iFirst; c <= iLast; ++c)
        codes[c - iFirst] = uchar(c);
    ResolveCodes(dc->font, codes, int(iLast - iFirst + 1));
    for (UINT c = iFirst; c <= iLast; ++c)
        lpBuffer[c - iFirst] = dc->font->advances[c];
    return TRUE;
}

// ---- Private font resources

struct FontResource {
    QString name; // as the program gave it
    QString path;
    int id;
    int count;
};

static std::vector<FontResource> &Resources()
{
    static std::vector<FontResource> resources;
    return resources;
}

// A bare file name is looked for in the working directory, then beside the
// executable (a build tree, or a Windows-style folder), then in the data
// folder of an installed tree (bin/../share/velorin), found from the
// executable so that the tree works wherever it was installed or moved.
static QString FontPath(const QString &name)
{
    if (name.contains(QLatin1Char('/')))
        return QFileInfo(name).isFile() ? QFileInfo(name).absoluteFilePath() : QString();
    QDir program(QCoreApplication::applicationDirPath());
    const QDir folders[] = {QDir::current(), program, 
                               QDir(QDir::cleanPath(program.filePath(QStringLiteral("../share/velorin"))))};
    for (const QDir &folder : folders) {
        QFileInfo candidate(folder, name);
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return QString();
}

int WINAPI AddFontResourceA(LPCSTR lpFileName)
{
    if (!lpFileName || !*lpFileName)
        return 0;
    QString name = QString::fromLocal8Bit(lpFileName);
    QString path = FontPath(name);
    if (path.isEmpty())
        return 0;
    for (FontResource &r : Resources()) {
        if (r.path == path) {
            ++r.count;
            return int(QFontDatabase::applicationFontFamilies(r.id).size());
        }
    }
    int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return 0;
    Resources().push_back({name, path, id, 1});
    return qMax(1, int(QFontDatabase::applicationFontFamilies(id).size()));
}

BOOL WINAPI RemoveFontResourceA(LPCSTR lpFileName)
{
    if (!lpFileName)
        return FALSE;
    QString name = QString::fromLocal8Bit(lpFileName);
    QString path = FontPath(name);
    std::vector<FontResource> &all = Resources();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].name != name && (path.isEmpty() || all[i].path != path))
            continue;
        if (--all[i].count == 0) {
            QFontDatabase::removeApplicationFont(all[i].id);
            all.erase(all.begin() + i);
        }
        return TRUE;
    }
    return FALSE;
}
