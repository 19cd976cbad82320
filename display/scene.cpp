// The static scene: grand staff, clefs, key signature or staff letters,
// computer-keyboard labels and the keyboard with no key pressed. The band from
// PaintTop down is kept in a back buffer so that releasing a key costs one
// copy instead of a repaint.
#include "app/app.h"
#include "display/display.h"
#include "panels/panels.h"

int FirstPaint = 1;
HDC PaintDC, BackDC;
HBITMAP BackBitmap;
HFONT OldFont;
HPEN OldPen;
HBRUSH OldBrush;

static const COLORREF SoftRed = 0x6060D0;
static const COLORREF Blue = 0xFF0000;
static const COLORREF LightGray = 0xD0D0D0;
static const COLORREF VeryLightGray = 0xE4E4E4;

// Key signature positions relative to KeyboardTop, in the order the accidentals
// are added: the treble y is the position of the altered note, the bass staff
// lies one pixel lower than the note positions two octaves down.
static const int SharpTrebleY[6] = {-260, -242, -266, -248, -230, -254};
static const int SharpBassY[6] = {-157, -139, -163, -145, -127, -151};
static const int FlatTrebleY[6] = {-236, -254, -230, -248, -224, -242};
static const int FlatBassY[6] = {-133, -151, -127, -145, -121, -139};

struct StaffLetter {
    int x;
    int y; // relative to KeyboardTop
    char letter;
};

// Names of the lines (x 50) and spaces (x 65) of both staves, and middle C.
static const StaffLetter StaffLetters[] = {
    {50, -200, 'F'}, {50, -188, 'D'}, {50, -176, 'B'}, {50, -164, 'G'}, {50, -152, 'E'},
    {65, -205, 'G'}, {65, -193, 'E'}, {65, -181, 'C'}, {65, -169, 'A'}, {65, -157, 'F'}, {65, -145, 'D'},
    {50, -109, 'A'}, {50, -97, 'F'},  {50, -85, 'D'},  {50, -73, 'B'},  {50, -61, 'G'},
    {65, -114, 'B'}, {65, -102, 'G'}, {65, -90, 'E'},  {65, -78, 'C'},  {65, -66, 'A'}, {65, -54, 'F'},
    {50, -130, 'C'},
};

// The black keys of an octave start at (k * W) / 3 for these k: C#, D#, F#, G#, A#.
static const int BlackKeyThirds[5] = {2, 5, 11, 14, 17};

static void PrepareBackBuffer()
{
    FirstPaint = 0;
    OldFont = (HFONT)SelectObject(PaintDC, MusicFont);
    TakeFirstPaintMeasurements();
    // Sized once: a later, larger window is only partly covered.
    BackDC = CreateCompatibleDC(PaintDC);
    BackBitmap = CreateCompatibleBitmap(PaintDC, ClientRect.right, ClientRect.bottom);
    SelectObject(BackDC, BackBitmap);
}

static void DrawGrandStaff()
{
    int KT = KeyboardTop, KL = KeyboardLeft;
    SelectObject(PaintDC, MusicFont);
    // Still opaque: each glyph cell is cleared to white behind the staff.
    TextOutA(PaintDC, KL, KT - 212, StaffString, StaffCharCount);
    TextOutA(PaintDC, KL, KT - 121, StaffString, StaffCharCount);
    SetBkMode(PaintDC, TRANSPARENT);
    TextOutA(PaintDC, KL, KT - 224, "&", 1);
    // Three bar lines joining the two staves at their left end.
    TextOutA(PaintDC, KL - 1, KT - 212, "\\", 1);
    TextOutA(PaintDC, KL, KT - 158, "?", 1);
    TextOutA(PaintDC, KL - 1, KT - 121, "\\", 1);
    TextOutA(PaintDC, KL - 1, KT - 169, "\\", 1);
}

static void DrawKeySignature()
{
    const char *glyph = "#";
    const int *trebleY = SharpTrebleY;
    const int *bassY = SharpBassY;
    int count = SelectedKey;
    if (SelectedKey >= 7 || (SelectedKey == 6 && Accidental == 2)) {
        glyph = "b";
        trebleY = FlatTrebleY;
        bassY = FlatBassY;
        count = 12 - SelectedKey;
    }
    for (int k = count; k >= 1; k--) {
        int x = KeyboardLeft + 25 + 15 * k;
        TextOutA(PaintDC, x, KeyboardTop + trebleY[k - 1], glyph, 1);
        TextOutA(PaintDC, x, KeyboardTop + bassY[k - 1], glyph, 1);
    }
}

static void DrawStaffLetters()
{
    // Fixed x, not moved with the keyboard: they stand left of the clefs.
    SetTextColor(PaintDC, SoftRed);
    for (const StaffLetter &name : StaffLetters)
        TextOutA(PaintDC, name.x, KeyboardTop + name.y, &name.letter, 1);
}

static void DrawKeyLabels()
{
    int KT = KeyboardTop, KL = KeyboardLeft, W = WhiteKeyWidth;
    SetTextColor(PaintDC, SoftRed);
    for (int i = 0; i < 22; i++) {
        if (i == 10)
            SetTextColor(PaintDC, Blue); // the upper letter row
        TextOutA(PaintDC, KL + (4 + i) * W + (W - WhiteLabelWidths[i]) / 2, KT + 155, &WhiteKeyLabels[i], 1);
    }
    SetBkMode(PaintDC, OPAQUE);
    for (int i = 0; i < 22; i++) {
        // Keys over E|F and B|C play nothing: there is no black key there.
        if (i == 3 || i == 6 || i == 10 || i == 13 || i == 17 || i == 20)
            SetTextColor(PaintDC, LightGray);
        else
            SetTextColor(PaintDC, i < 10 ? SoftRed : Blue);
        TextOutA(PaintDC, KL + 4 * W - W / 2 + i * W + (W - BlackLabelWidths[i]) / 2, KT - 22, &BlackKeyLabels[i],
                 1);
    }
}

static void DrawKeyboard()
{
    int KT = KeyboardTop, KL = KeyboardLeft, W = WhiteKeyWidth, BK = BlackKeyWidth;
    OldPen = (HPEN)SelectObject(PaintDC, GrayPen);
    OldBrush = (HBRUSH)SelectObject(PaintDC, WhiteBrush);
    for (int c = 0; c < 35; c++)
        Rectangle(PaintDC, KL + c * W, KT, KL + c * W + W, KT + 150);
    SelectObject(PaintDC, BlackBrush);
    for (int x0 = KL; x0 < KL + 35 * W; x0 += 7 * W) {
        for (int k : BlackKeyThirds)
            Rectangle(PaintDC, x0 + (k * W) / 3, KT, x0 + (k * W) / 3 + BK, KT + 100);
    }
    if (KeysShown == 0) {
        SetTextColor(PaintDC, VeryLightGray);
        SelectObject(PaintDC, LetterFont);
        for (int c = 0; c < 35; c++)
            TextOutA(PaintDC, KL + c * W + (W - LetterWidths[c % 7]) / 2, KT + 110, &LetterNames[c % 7], 1);
    }
    SelectObject(PaintDC, OldPen);
    SelectObject(PaintDC, OldBrush);
}

void PaintScene()
{
    PAINTSTRUCT paint;
    PaintDC = BeginPaint(MainWindow, &paint);
    if (FirstPaint == 1)
        PrepareBackBuffer();
    DrawGrandStaff();
    if (KeysShown == 1 && SelectedKey >= 1 && SelectedKey <= 11)
        DrawKeySignature();
    SelectObject(PaintDC, LabelFont);
    if (KeysShown == 0)
        DrawStaffLetters();
    DrawKeyLabels();
    DrawKeyboard();
    BitBlt(BackDC, 0, PaintTop, ClientRect.right, ClientRect.bottom, PaintDC, 0, PaintTop, SRCCOPY);
    EndPaint(MainWindow, &paint);
}
