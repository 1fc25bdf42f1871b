// A tabbed GTK form for the typing tests: a name entry and a "Next" button on the first page,
// which turns to the second page with an entry of its own. It writes its pid and where the
// first page's controls sit on screen to the descriptor it is given, then "ready".
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "gtk_places.h"

static FILE* out;
static GtkWidget* window;
static GtkWidget* notebook;
static GtkWidget* name_entry;
static GtkWidget* next_button;

static gboolean ready(gpointer unused) {
  (void)unused;
  fprintf(out, "pid %d\n", (int)getpid());
  report_place(out, "name", name_entry);
  report_place(out, "next", next_button);
  fprintf(out, "ready\n");
  fflush(out);
  return G_SOURCE_REMOVE;
}

static gboolean mapped(GtkWidget* w, GdkEvent* e, gpointer unused) {
  (void)w, (void)e, (void)unused;
  g_timeout_add(400, ready, NULL);
  return FALSE;
}

static void turn(GtkButton* b, gpointer to) {
  (void)b;
  gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), GPOINTER_TO_INT(to));
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  out = fdopen(argc > 1 ? atoi(argv[1]) : 1, "w");
  if (out == NULL) return 2;

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "New account");
  gtk_window_set_default_size(GTK_WINDOW(window), 380, 220);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(mapped), NULL);

  notebook = gtk_notebook_new();
  gtk_container_add(GTK_CONTAINER(window), notebook);

  GtkWidget* first = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  GtkWidget* name_label = gtk_label_new("Full name");
  name_entry = gtk_entry_new();
  gtk_label_set_mnemonic_widget(GTK_LABEL(name_label), name_entry);
  next_button = gtk_button_new_with_label("Next");
  g_signal_connect(next_button, "clicked", G_CALLBACK(turn), GINT_TO_POINTER(1));
  gtk_box_pack_start(GTK_BOX(first), name_label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(first), name_entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(first), next_button, FALSE, FALSE, 0);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), first, gtk_label_new("Person"));

  GtkWidget* second = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  GtkWidget* city_label = gtk_label_new("City");
  GtkWidget* city_entry = gtk_entry_new();
  gtk_label_set_mnemonic_widget(GTK_LABEL(city_label), city_entry);
  GtkWidget* back_button = gtk_button_new_with_label("Back");
  g_signal_connect(back_button, "clicked", G_CALLBACK(turn), GINT_TO_POINTER(0));
  gtk_box_pack_start(GTK_BOX(second), city_label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(second), city_entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(second), back_button, FALSE, FALSE, 0);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), second, gtk_label_new("Address"));

  gtk_widget_show_all(window);
  gtk_widget_grab_focus(next_button);
  gtk_main();
  return 0;
}
