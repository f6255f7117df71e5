#include "render/billboard.h"

#include <GL/gl.h>

static void FaceViewer(double angle, double halfX, double halfY) {
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Keep the translation and bottom row; drop any rotation and scale applied before.
    const int kIdentityOnes[] = {0, 5, 10}, kZeroes[] = {1, 2, 4, 6, 8, 9};
    for (int i : kIdentityOnes) m[i] = 1.0f;
    for (int i : kZeroes) m[i] = 0.0f;
    glLoadMatrixf(m);
    glScalef(static_cast<float>(halfX), static_cast<float>(halfY), 0.0f);
    glRotatef(static_cast<float>(angle), 0.0f, 0.0f, 1.0f);
}

static void Quad(float a, float b) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, 0);
    glTexCoord2f(a, 0);
    glVertex3f(1, -1, 0);
    glTexCoord2f(a, b);
    glVertex3f(1, 1, 0);
    glTexCoord2f(0, b);
    glVertex3f(-1, 1, 0);
    glEnd();
}

void DrawBillboard(double angle, double halfX, double halfY) {
    FaceViewer(angle, halfX, halfY);
    Quad(1, 1);
}

void DrawBillboardTiled(double angle, double halfX, double halfY) {
    FaceViewer(angle, halfX, halfY);
    Quad(2, 2);
}

void FramedExtent(int32_t width, int32_t quality, float* a, float* b) {
    *a = 1, *b = 1;
    if (width < 640) return;
    switch (quality) {
        case 1:
            *a = 0.625f, *b = 0.46875f;
            break;
        case 2:
            *a = 0.78125f, *b = 0.5859375f;
            break;
        case 3:
            *a = 0.3125f, *b = 0.234375f;
            break;
        default:
            break;
    }
}

void DrawBillboardFramed(int32_t width, int32_t quality, double angle, double halfX, double halfY) {
    float a, b;
    FramedExtent(width, quality, &a, &b);
    FaceViewer(angle, halfX, halfY);
    Quad(a, b);
}
