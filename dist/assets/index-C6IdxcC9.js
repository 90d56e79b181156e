// The splash page's only behaviour: put the product mark into #root, where the style sheet centres it.
// Module scripts run after the document is parsed, so #root exists by now.
const mark =
  '<svg xmlns="http://www.w3.org/2000/svg" width="142" height="108" viewBox="0 0 142 108" fill="none">' +
  '<path d="M20 0H122A20 20 0 0 1 142 20V88A20 20 0 0 1 122 108H20A20 20 0 0 1 0 88V20A20 20 0 0 1 20 0Z" fill="#3A94FF"/>' +
  '<path d="M16 14H60A6 6 0 0 1 66 20V30H16ZM48 44H96V54H60V62H96V90H48V80H84V72H48Z" fill="white"/>' +
  "</svg>";

const logo = document.createElement("img");
logo.src = "data:image/svg+xml," + encodeURIComponent(mark);
logo.alt = "QELT Sirm";
logo.className = "logo";
document.getElementById("root").replaceChildren(logo);
