/* Preloaded into a daemon (LD_PRELOAD), counts the pixels each program is drawn over: a draw covers
 * its viewport, cut by the scissor box while the scissor test is on (the daemons draw one
 * full-viewport triangle per rectangle). A program is known by the hash of its fragment source,
 * which tools/shader_stats prints beside its figures. At exit one line per program goes to the
 * file named by TZO_DRAW_CENSUS for every frame that drew:
 *   frame=K src=HASH draws=N pixels=N
 * A frame ends at a glFinish, which vitrd calls once at the end of every frame.
 * A model's input, not a measurement: fragments a program discards or returns early from count.
 */
#define _GNU_SOURCE
#include <GLES3/gl3.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#define MAX_PROGRAMS 256

static struct {
  GLuint id;
  char name[160];
  unsigned long long draws, pixels; /* in the frame being drawn */
} programs[MAX_PROGRAMS];
static int count;
static GLuint current;
static unsigned long long frames; /* glFinish calls: vitrd finishes every frame once */

static GLint viewport[4], scissor[4];
static int scissorOn;
static FILE *out;

/* At a frame's end: its counts are written and started again. */
static void endFrame(void) {
  for (int i = 0; i < count; i++) {
    if (out && programs[i].draws)
      fprintf(out, "frame=%llu %s draws=%llu pixels=%llu\n", frames, programs[i].name, programs[i].draws,
              programs[i].pixels);
    programs[i].draws = programs[i].pixels = 0;
  }
  frames++;
}

static void *real(const char *name) { return dlsym(RTLD_NEXT, name); }

/* The FNV-1a hash of the program's fragment source, as tools/shader_stats prints it. */
static void nameOf(GLuint program, char *out, size_t size) {
  GLuint shaders[2];
  GLsizei n = 0;
  glGetAttachedShaders(program, 2, &n, shaders);
  snprintf(out, size, "program%u", program);
  for (GLsizei i = 0; i < n; i++) {
    GLint type = 0, length = 0;
    glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
    if (type != GL_FRAGMENT_SHADER) continue;
    glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
    char *text = calloc((size_t)length + 1, 1);
    glGetShaderSource(shaders[i], length, NULL, text);
    unsigned long long h = 1469598103934665603ull;
    for (const char *c = text; *c; c++) h = (h ^ (unsigned char)*c) * 1099511628211ull;
    snprintf(out, size, "src=%016llx", h);
    free(text);
  }
}

static void report(void) {
  endFrame();
  if (out) fclose(out);
  out = NULL;
}

void glLinkProgram(GLuint program) {
  static void (*link)(GLuint);
  if (!link) {
    link = (void (*)(GLuint))real("glLinkProgram");
    const char *path = getenv("TZO_DRAW_CENSUS");
    out = path ? fopen(path, "w") : NULL;
    atexit(report);
  }
  link(program);
  if (count < MAX_PROGRAMS) {
    programs[count].id = program;
    nameOf(program, programs[count].name, sizeof programs[count].name);
    count++;
  }
}

void glUseProgram(GLuint program) {
  static void (*use)(GLuint);
  if (!use) use = (void (*)(GLuint))real("glUseProgram");
  current = program;
  use(program);
}

void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  static void (*set)(GLint, GLint, GLsizei, GLsizei);
  if (!set) set = (void (*)(GLint, GLint, GLsizei, GLsizei))real("glViewport");
  viewport[0] = x, viewport[1] = y, viewport[2] = w, viewport[3] = h;
  set(x, y, w, h);
}

void glScissor(GLint x, GLint y, GLsizei w, GLsizei h) {
  static void (*set)(GLint, GLint, GLsizei, GLsizei);
  if (!set) set = (void (*)(GLint, GLint, GLsizei, GLsizei))real("glScissor");
  scissor[0] = x, scissor[1] = y, scissor[2] = w, scissor[3] = h;
  set(x, y, w, h);
}

static void toggle(GLenum cap, int on) {
  if (cap == GL_SCISSOR_TEST) scissorOn = on;
}
void glEnable(GLenum cap) {
  static void (*set)(GLenum);
  if (!set) set = (void (*)(GLenum))real("glEnable");
  toggle(cap, 1);
  set(cap);
}
void glDisable(GLenum cap) {
  static void (*set)(GLenum);
  if (!set) set = (void (*)(GLenum))real("glDisable");
  toggle(cap, 0);
  set(cap);
}

static long long span(long long a0, long long a1, long long b0, long long b1) {
  long long lo = a0 > b0 ? a0 : b0, hi = a1 < b1 ? a1 : b1;
  return hi > lo ? hi - lo : 0;
}

void glDrawArrays(GLenum mode, GLint first, GLsizei n) {
  static void (*draw)(GLenum, GLint, GLsizei);
  if (!draw) draw = (void (*)(GLenum, GLint, GLsizei))real("glDrawArrays");
  long long w = viewport[2], h = viewport[3];
  if (scissorOn) {
    w = span(viewport[0], viewport[0] + viewport[2], scissor[0], scissor[0] + scissor[2]);
    h = span(viewport[1], viewport[1] + viewport[3], scissor[1], scissor[1] + scissor[3]);
  }
  for (int i = 0; i < count; i++)
    if (programs[i].id == current) {
      programs[i].draws++;
      programs[i].pixels += (unsigned long long)(w * h);
    }
  draw(mode, first, n);
}

void glFinish(void) {
  static void (*finish)(void);
  if (!finish) finish = (void (*)(void))real("glFinish");
  endFrame();
  finish();
}
