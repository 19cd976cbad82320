// Every position on the window follows from the client size: the keyboard
// width from the width, everything vertical from the bottom edge.
#include <math.h>

#include "app/app.h"
#include "display/display.h"
#include "panels/panels.h"

RECT ClientRect;
int KeyboardTop, PaintTop, PanelSize, PanelRadius;
int NoteY[96];
int KeyButtonX[12], KeyButtonY[12];
int WhiteKeyWidth, BlackKeyWidth, KeyboardLeft;

int StaffCharWidth, NoteHeadWidth, StaffCharCount;
char StaffString[129];
int WhiteLabelWidths[22], BlackLabelWidths[22], LetterWidths[7];
const char WhiteKeyLabels[23] = "ZXCVBNM,./QWERTYUIOP[]";
const char BlackKeyLabels[23] = "ASDFGHJKL;'234567890-=";
const char LetterNames[8] = "CDEFGAB";

// How far the next note's position lies above this one, by semitone within the
// octave: a sharp shares the position of the natural below it.
static const int StepAbove[12] = {0, 6, 0, 6, 6, 0, 6, 0, 6, 0, 6, 6};

static void FillNoteY()
{
    int y = KeyboardTop - 98;
    for (int note = 36; note <= 95; note++) {
        // The gap between the staves is wider than a step: middle C gets room
        // for its ledger line, and D4 clears it.
        if (note == 60)
            y -= 10;
        if (note == 62)
            y -= 8;
        NoteY[note] = y;
        y -= StepAbove[note % 12];
    }
}

static void PlaceKeyButtons()
{
    int R = PanelRadius;
    int P = PanelSize;
    // Truncated products of these exact constants decide single pixels of the
    // circle (cos(pi/3) lies a hair above 1/2), so they are kept as written.
    int a = (int)(R * cos(1.0471975511965976));
    int b = (int)(R * sin(1.0471975511965976));
    int c = (int)(R * cos(0.5235987755982988));
    int d = (int)(R * sin(0.5235987755982988));
    const int x[12] = {R, R + a, R + c, P, R + c, R + a, R, R - a, R - c, 0, R - c, R - a};
    const int y[12] = {0, R - b, R - d, R, R + d, R + b, P, (P - R) + b, (P - R) + d, R, (P - R) - d, (P - R) - b};
    for (int i = 0; i < 12; i++) {
        KeyButtonX[i] = x[i];
        KeyButtonY[i] = y[i];
    }
}

void LayOutWindow(LPARAM lParam)
{
    // A minimised window reports 0 x 0 and is laid out like any other size.
    int width = LOWORD(lParam);
    int height = HIWORD(lParam);
    KeyboardTop = height - 180;
    PaintTop = KeyboardTop - 260;
    ClientRect.left = 0;
    ClientRect.top = 0;
    ClientRect.right = width;
    ClientRect.bottom = height;
    PanelSize = height - 470;
    if (PanelSize > 252)
        PanelSize = 252;
    PanelRadius = PanelSize / 2;
    FillNoteY();
    PlaceKeyButtons();
    // The panels follow the new circle and PanelSize.
    if (KeyButtons[0] != NULL)
        RebuildKeyPanel();
    if (ChordButtons[0] != NULL)
        RebuildChordPanel();
    if (TestActive == 1)
        EndTestOnResize();
    WhiteKeyWidth = width / 35;
    BlackKeyWidth = (2 * WhiteKeyWidth) / 3;
    KeyboardLeft = (width - 35 * WhiteKeyWidth) / 2;
}

static int CharWidth(char character)
{
    int width = 0;
    GetCharWidth32A(PaintDC, (BYTE)character, (BYTE)character, &width);
    return width;
}

void TakeFirstPaintMeasurements()
{
    SelectObject(PaintDC, MusicFont);
    StaffCharWidth = CharWidth('=');
    NoteHeadWidth = CharWidth('w');
    // A music font whose staff glyph has no width cannot draw a staff row at
    // all; the row is then left empty instead of dividing by zero.
    StaffCharCount = StaffCharWidth > 0 ? ClientRect.right / StaffCharWidth : 0;
    if (StaffCharCount > 128)
        StaffCharCount = 128;
    if (StaffCharCount < 0)
        StaffCharCount = 0;
    for (int i = 0; i < StaffCharCount; i++)
        StaffString[i] = '=';
    StaffString[StaffCharCount] = 0;

    SelectObject(PaintDC, LabelFont);
    for (int i = 0; i < 22; i++) {
        WhiteLabelWidths[i] = CharWidth(WhiteKeyLabels[i]);
        BlackLabelWidths[i] = CharWidth(BlackKeyLabels[i]);
    }
    SelectObject(PaintDC, LetterFont);
    for (int i = 0; i < 7; i++)
        LetterWidths[i] = CharWidth(LetterNames[i]);
}
