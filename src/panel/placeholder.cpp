// replaced by the panel
