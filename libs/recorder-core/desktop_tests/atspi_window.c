// A small GTK window for the accessibility tests: it writes its pid and where each control
// sits on screen to the descriptor it is given, then "ready".
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static FILE* out;
static GtkWidget* window;
static GtkWidget* controls[6];
static const char* names[6] = {"button", "entry", "password", "check", "combo", "menu"};

static void report(const char* what, GtkWidget* w) {
  int ox = 0, oy = 0, x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(window), &ox, &oy);
  gtk_widget_translate_coordinates(w, window, 0, 0, &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  fprintf(out, "%s %d %d %d %d\n", what, ox + x, oy + y, a.width, a.height);
}

static gboolean ready(gpointer unused) {
  (void)unused;
  fprintf(out, "pid %d\n", (int)getpid());
  for (int i = 0; i < 6; ++i) report(names[i], controls[i]);
  fprintf(out, "ready\n");
  fflush(out);
  return G_SOURCE_REMOVE;
}

static gboolean mapped(GtkWidget* w, GdkEvent* e, gpointer unused) {
  (void)w, (void)e, (void)unused;
  // The window manager places the frame after the map; let it settle.
  g_timeout_add(400, ready, NULL);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  out = fdopen(argc > 1 ? atoi(argv[1]) : 1, "w");
  if (out == NULL) return 2;

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Draft letter");
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 320);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(mapped), NULL);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* file = gtk_menu_item_new_with_label("File");
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("Open"));
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(file), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), file);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);

  GtkWidget* subject = gtk_label_new("Subject");
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), "Quarterly report");
  gtk_label_set_mnemonic_widget(GTK_LABEL(subject), entry);
  gtk_box_pack_start(GTK_BOX(box), subject, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);

  GtkWidget* password = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
  gtk_entry_set_text(GTK_ENTRY(password), "hunter2-secret");
  gtk_box_pack_start(GTK_BOX(box), password, FALSE, FALSE, 0);

  GtkWidget* check = gtk_check_button_new_with_label("Remember me");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
  gtk_box_pack_start(GTK_BOX(box), check, FALSE, FALSE, 0);

  GtkWidget* combo = gtk_combo_box_text_new();
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "Normal priority");
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "High priority");
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
  gtk_box_pack_start(GTK_BOX(box), combo, FALSE, FALSE, 0);

  GtkWidget* button = gtk_button_new_with_label("Save draft");
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);

  controls[0] = button;
  controls[1] = entry;
  controls[2] = password;
  controls[3] = check;
  controls[4] = combo;
  controls[5] = file;

  gtk_widget_show_all(window);
  gtk_widget_grab_focus(entry);
  gtk_main();
  return 0;
}
