// replaced by the alert item
