// A small GTK window for the accessibility tests: it writes its pid and where each control
// sits on screen to the descriptor it is given, then "ready". Beside the plain controls it
// holds a tabbed form, a text view with typed text and a list, and a second window that
// stays over the first without ever taking the focus.
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "gtk_places.h"

static FILE* out;
static GtkWidget* window;
enum { kControls = 15 };
static GtkWidget* overlay;
static GtkWidget* controls[kControls];
static const char* names[kControls] = {"button", "entry",   "password", "check",     "combo",   "menu",
                                       "street", "passcode", "service", "tab_address", "tab_parcel",
                                       "notes",  "rows",    "overlay",  "fragile"};

static gboolean ready(gpointer unused) {
  (void)unused;
  fprintf(out, "pid %d\n", (int)getpid());
  for (int i = 0; i < kControls; ++i) report_place(out, names[i], controls[i]);
  fprintf(out, "ready\n");
  fflush(out);
  return G_SOURCE_REMOVE;
}

static gboolean mapped(GtkWidget* w, GdkEvent* e, gpointer unused) {
  (void)w, (void)e, (void)unused;
  // Over the lower rows of the list, once the main window has its place.
  GtkAllocation a;
  gtk_widget_get_allocation(controls[12], &a);
  int ox = 0, oy = 0, x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(window), &ox, &oy);
  gtk_widget_translate_coordinates(controls[12], window, 0, 0, &x, &y);
  gtk_window_move(GTK_WINDOW(overlay), ox + x + 20, oy + y + a.height / 2);
  gtk_widget_show_all(overlay);
  // The window manager places the frames after the map; let them settle.
  g_timeout_add(600, ready, NULL);
  return FALSE;
}

static GtkWidget* labelled(GtkWidget* grid, int row, const char* label, GtkWidget* field) {
  GtkWidget* l = gtk_label_new_with_mnemonic(label);
  gtk_label_set_mnemonic_widget(GTK_LABEL(l), field);
  gtk_grid_attach(GTK_GRID(grid), l, 0, row, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), field, 1, row, 1, 1);
  return field;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  out = fdopen(argc > 1 ? atoi(argv[1]) : 1, "w");
  if (out == NULL) return 2;

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Draft letter");
  gtk_window_set_default_size(GTK_WINDOW(window), 560, 480);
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

  // A tabbed form whose fields sit under the first page's tab.
  GtkWidget* lower = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_pack_start(GTK_BOX(box), lower, TRUE, TRUE, 0);
  GtkWidget* notebook = gtk_notebook_new();
  gtk_box_pack_start(GTK_BOX(lower), notebook, FALSE, FALSE, 0);
  GtkWidget* form = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(form), 4);
  gtk_grid_set_column_spacing(GTK_GRID(form), 6);
  GtkWidget* street = labelled(form, 0, "Street", gtk_entry_new());
  gtk_entry_set_text(GTK_ENTRY(street), "12 Harbour Row");
  GtkWidget* passcode = labelled(form, 1, "Passcode", gtk_entry_new());
  gtk_entry_set_visibility(GTK_ENTRY(passcode), FALSE);
  gtk_entry_set_text(GTK_ENTRY(passcode), "tide-4417");
  GtkWidget* service = labelled(form, 2, "Service", gtk_combo_box_text_new());
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(service), "Standard");
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(service), "Express");
  gtk_combo_box_set_active(GTK_COMBO_BOX(service), 0);
  GtkWidget* address = gtk_label_new("Address");
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), form, address);
  GtkWidget* parcel = gtk_label_new("Parcel");
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), gtk_label_new("Weight and size"), parcel);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), gtk_label_new("Contents"), gtk_label_new("Customs"));

  GtkWidget* side = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_box_pack_start(GTK_BOX(lower), side, TRUE, TRUE, 0);
  GtkWidget* notes = gtk_text_view_new();
  GtkTextBuffer* typed = gtk_text_view_get_buffer(GTK_TEXT_VIEW(notes));
  gtk_text_buffer_set_text(typed, "Leave it by the blue door ", -1);
  // A widget inside the typed text, as rich editors hold them.
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(typed, &end);
  GtkWidget* fragile = gtk_label_new("Fragile");
  gtk_text_view_add_child_at_anchor(GTK_TEXT_VIEW(notes), fragile, gtk_text_buffer_create_child_anchor(typed, &end));
  gtk_widget_set_size_request(notes, 200, 40);
  gtk_box_pack_start(GTK_BOX(side), notes, FALSE, FALSE, 0);
  GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
  const char* parcels[] = {"Books", "Lamp", "Kettle", "Rug"};
  for (int i = 0; i < 4; ++i) gtk_list_store_insert_with_values(store, NULL, -1, 0, parcels[i], -1);
  GtkWidget* rows = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  g_object_unref(store);
  gtk_tree_view_append_column(GTK_TREE_VIEW(rows), gtk_tree_view_column_new_with_attributes(
                                                      "Item", gtk_cell_renderer_text_new(), "text", 0, NULL));
  gtk_widget_set_tooltip_text(rows, "Parcels waiting");
  gtk_box_pack_start(GTK_BOX(side), rows, TRUE, TRUE, 0);

  // Kept over the main window, never active.
  overlay = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(overlay), "Courier note");
  gtk_window_set_default_size(GTK_WINDOW(overlay), 160, 60);
  gtk_window_set_keep_above(GTK_WINDOW(overlay), TRUE);
  gtk_window_set_accept_focus(GTK_WINDOW(overlay), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(overlay), FALSE);
  GtkWidget* signed_for = gtk_button_new_with_label("Signed for");
  gtk_container_add(GTK_CONTAINER(overlay), signed_for);

  controls[0] = button;
  controls[1] = entry;
  controls[2] = password;
  controls[3] = check;
  controls[4] = combo;
  controls[5] = file;
  controls[6] = street;
  controls[7] = passcode;
  controls[8] = service;
  controls[9] = address;
  controls[10] = parcel;
  controls[11] = notes;
  controls[12] = rows;
  controls[13] = signed_for;
  controls[14] = fragile;

  gtk_widget_show_all(window);
  gtk_widget_grab_focus(entry);
  gtk_main();
  return 0;
}
