"use strict";
// The alert page: reads the alerts of one ID from the service and shows them
// as the desktop panel does, five at a time. Every text from the database is
// put in as text (textContent, attributes), never as markup.
(function () {
  const PageSize = 5;
  const params = new URLSearchParams(window.location.search);
  const id = params.get("id") || "";
  const byId = (name) => document.getElementById(name);
  let alerts = [];
  let first = 0; // index of the first alert shown

  function setState(text) {
    byId("state").textContent = text;
  }

  // "1-5 (7)" past five alerts, "1-3" up to five, as the panel's label.
  function rangeText() {
    const count = alerts.length;
    if (count > PageSize)
      return (first + 1) + "-" + (first + PageSize) + " (" + count + ")";
    return count ? "1-" + count : "";
  }

  // The rules break lines with a carriage return, which a browser shows as a
  // blank.
  const lines = (text) => String(text).replace(/\r\n?/g, "\n");

  function showDetails(alert) {
    byId("details-title").textContent = alert.title || alert.keyword;
    byId("details-text").textContent = lines(alert.details);
    const details = byId("details");
    details.hidden = false;
    details.focus();
  }

  function copyText(text) {
    const done = () => { byId("copied").textContent = "Copied."; };
    const failed = () => { byId("copied").textContent = "The text could not be copied."; };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).then(done, failed);
      return;
    }
    const area = document.createElement("textarea");
    area.value = text;
    document.body.appendChild(area);
    area.select();
    (document.execCommand("copy") ? done : failed)();
    area.remove();
  }

  function alertItem(alert) {
    const item = document.createElement("li");
    if (alert.icon > 0) {
      const picture = document.createElement("img");
      picture.src = "api/icons/" + encodeURIComponent(String(alert.icon)) + ".png";
      picture.alt = "";
      item.appendChild(picture);
    } else {
      const space = document.createElement("span");
      space.className = "icon-space";
      item.appendChild(space);
    }
    const keyword = document.createElement("button");
    keyword.type = "button";
    keyword.className = "keyword";
    keyword.textContent = alert.keyword;
    keyword.title = alert.tooltip;
    keyword.addEventListener("click", () => showDetails(alert));
    item.appendChild(keyword);
    if (alert.clipboardText) {
      const copy = document.createElement("button");
      copy.type = "button";
      copy.className = "copy";
      copy.textContent = "Copy";
      copy.title = alert.clipboardDescription || "Copy to the clipboard";
      copy.addEventListener("click", () => copyText(alert.clipboardText));
      item.appendChild(copy);
    }
    return item;
  }

  function render() {
    const list = byId("alerts");
    list.replaceChildren(...alerts.slice(first, first + PageSize).map(alertItem));
    byId("range").textContent = rangeText();
    byId("paging").hidden = alerts.length <= PageSize;
    byId("previous").disabled = first === 0;
    byId("next").disabled = first + PageSize >= alerts.length;
  }

  function step(by) {
    first = Math.min(Math.max(first + by, 0), Math.max(alerts.length - PageSize, 0));
    render();
  }

  function show(answer) {
    alerts = Array.isArray(answer.alerts) ? answer.alerts : [];
    first = 0;
    setState(alerts.length ? "" : "No alerts for this record.");
    if (answer.errors && answer.errors.length)
      setState((alerts.length ? "" : "No alerts. ") + "Some rules failed; an administrator can see which.");
    if (typeof answer.fixedText === "string" && answer.fixedText) {
      byId("fixed-text").textContent = lines(answer.fixedText);
      byId("fixed-text").hidden = false;
    }
    render();
    const popup = alerts.find((alert) => alert.autoPopup);
    if (popup)
      showDetails(popup);
  }

  byId("previous").addEventListener("click", () => step(-1));
  byId("next").addEventListener("click", () => step(1));
  byId("details-close").addEventListener("click", () => { byId("details").hidden = true; });
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape")
      byId("details").hidden = true;
  });

  if (!id) {
    setState("No current ID.");
    return;
  }
  setState("Loading…");
  fetch("api/alerts/" + encodeURIComponent(id), { credentials: "same-origin", headers: { Accept: "application/json" } })
    .then((response) => {
      if (!response.ok)
        throw new Error(String(response.status));
      return response.json();
    })
    .then(show, (error) => setState("The alerts could not be read (" + error.message + ")."));
})();
