// For the GTK windows the desktop tests start: each tells its test where a control sits on
// screen, in root coordinates, as one line "<name> <x> <y> <width> <height>".
#pragma once
#include <gtk/gtk.h>
#include <stdio.h>

static inline void report_place(FILE* out, const char* what, GtkWidget* w) {
  GtkWidget* top = gtk_widget_get_toplevel(w);
  int ox = 0, oy = 0, x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  fprintf(out, "%s %d %d %d %d\n", what, ox + x, oy + y, a.width, a.height);
}
