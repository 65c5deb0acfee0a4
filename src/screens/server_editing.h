#pragma once
// The connections dialog's "Ajouter un serveur", "Modifier" and "Installer ma clé SSH ici": the
// server editor and the key installation, connected to a dialog about to be shown.

class AppState;
class ConnectionsDialog;

void offerServerEditing(ConnectionsDialog &dialog, AppState &state);
